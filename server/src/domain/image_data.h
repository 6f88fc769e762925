// Checks image data addresses sent by clients: only JPEG, PNG and WebP, strict base64, and the decoded
// bytes must carry the signature of the declared type.
#pragma once
#include <cstddef>
#include <string_view>

namespace murmelo::image_data {

constexpr std::size_t kAvatarMaxChars = 200000;
// Sides beyond this are refused before anything decodes the picture.
constexpr int kMaxImageSide = 8192;

bool isAcceptableImage(std::string_view dataAddress, std::size_t maxChars);
// A JPEG data address whose header names sane dimensions (1 to kMaxImageSide on each side).
bool isAcceptableJpeg(std::string_view dataAddress, std::size_t maxChars);

}  // namespace murmelo::image_data
