// Checks image data addresses sent by clients: only JPEG, PNG and WebP, strict base64, and the decoded
// bytes must carry the signature of the declared type.
#pragma once
#include <cstddef>
#include <string_view>

namespace murmelo::image_data {

constexpr std::size_t kAvatarMaxChars = 200000;

bool isAcceptableImage(std::string_view dataAddress, std::size_t maxChars);

}  // namespace murmelo::image_data
