#pragma once
// Unpacks a gzip stream held in memory, with a limit on what it may grow to.

#include <QByteArray>
#include <QString>

#include <optional>

namespace murmelo {

// Nullopt with `error` set for a damaged stream or one beyond `maxBytes`.
std::optional<QByteArray> gunzip(const QByteArray& compressed, qint64 maxBytes, QString* error);

}  // namespace murmelo
