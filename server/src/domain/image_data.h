// Checks image data addresses sent by clients: only JPEG, PNG and WebP, strict base64, and the decoded
// bytes must carry the signature of the declared type.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "util/data_address.h"

namespace murmelo::image_data {

constexpr std::size_t kAvatarMaxChars = 200000;
// The editor crops avatars to a small square; anything this large is not one of its images.
constexpr unsigned kAvatarMaxSide = 2048;
// Chat pictures are decoded in full as well, within the same side limit (the client sends at most 1600).
constexpr unsigned kPictureMaxSide = kAvatarMaxSide;

// Decodes the whole picture: for small images that other users' clients draw everywhere (avatars).
// The decoded picture, or nullopt when it is not acceptable.
[[nodiscard]] std::optional<data_address::InlineImage> acceptableImage(std::string_view dataAddress,
                                                                       std::size_t maxChars, unsigned maxSide);
// A chat picture: a JPEG data address that decodes whole, no side over kPictureMaxSide, and nothing after
// its end (where a page could hide in a file that also shows as a picture).
[[nodiscard]] std::optional<data_address::InlineImage> acceptablePicture(std::string_view dataAddress,
                                                                         std::size_t maxChars);

}  // namespace murmelo::image_data
