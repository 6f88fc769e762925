// Full decoding of the three accepted picture formats, with the size read from the header and checked
// before the pixels are decoded (a small file may claim an enormous canvas).
#pragma once
#include <string>
#include <string_view>

namespace murmelo::image_data {

enum class ImageType { Jpeg, Png, Webp };

// True when the bytes are a complete image of the type, no side longer than maxSide.
[[nodiscard]] bool decodes(ImageType type, const std::string& bytes, unsigned maxSide);

}  // namespace murmelo::image_data
