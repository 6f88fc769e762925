#pragma once

#include <string>
#include <string_view>

namespace murmelo::packer {

// Brotli with the strongest settings for small files; very large files get a
// lower quality so that packaging stays within seconds.
// Throws std::runtime_error if the encoder fails.
std::string brotliCompress(std::string_view bytes);

}  // namespace murmelo::packer
