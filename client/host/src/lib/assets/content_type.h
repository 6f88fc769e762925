#pragma once

#include <QByteArray>

#include <string_view>

namespace murmelo::assets {

// The content type the web view gets for an asset, from its file extension
// (case-insensitive); application/octet-stream when the extension is unknown.
QByteArray contentTypeForPath(std::string_view path);

}  // namespace murmelo::assets
