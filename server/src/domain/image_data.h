// Checks image data addresses sent by clients: only JPEG, PNG and WebP, strict base64, and the decoded
// bytes must carry the signature of the declared type.
#pragma once
#include <cstddef>
#include <string_view>

namespace murmelo::image_data {

constexpr std::size_t kAvatarMaxChars = 200000;
// The editor crops avatars to a small square; anything this large is not one of its images.
constexpr unsigned kAvatarMaxSide = 2048;
// Chat pictures: sides beyond this are refused from the header, before any client decodes them.
constexpr int kMaxImageSide = 8192;

// Decodes the whole picture: for small images that other users' clients draw everywhere (avatars).
[[nodiscard]] bool isAcceptableImage(std::string_view dataAddress, std::size_t maxChars, unsigned maxSide);
// A JPEG data address whose header names sane dimensions (1 to kMaxImageSide on each side). Only the
// markers are walked: chat pictures are large, and the sender's client made them.
[[nodiscard]] bool isAcceptableJpeg(std::string_view dataAddress, std::size_t maxChars);

}  // namespace murmelo::image_data
