// Checks image data addresses sent by clients: only JPEG, PNG and WebP, strict base64, dimensions read from
// the header and bounded before anything is decoded, and then the whole image must decode.
#pragma once
#include <cstddef>
#include <string_view>

namespace murmelo::image_data {

constexpr std::size_t kAvatarMaxChars = 200000;
// The editor crops avatars to a small square; anything this large is not one of its images.
constexpr unsigned kAvatarMaxSide = 2048;

[[nodiscard]] bool isAcceptableImage(std::string_view dataAddress, std::size_t maxChars, unsigned maxSide);

}  // namespace murmelo::image_data
