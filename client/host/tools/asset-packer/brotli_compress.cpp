/*
 * Compresses a byte string with Brotli in a single encoder call, into a buffer sized to the
 * encoder's bound and then shrunk to the real output.
 */
#include "brotli_compress.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace murmelo::packer {

std::string brotliCompress(std::string_view bytes) {
  constexpr std::size_t kLargeFile = 4u << 20;
  // Inputs over 4 MiB (4u << 20 bytes) use quality 9; anything up to exactly 4 MiB gets the
  // maximum quality.
  const int quality = bytes.size() > kLargeFile ? 9 : BROTLI_MAX_QUALITY;
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // If the bound comes back as zero, a 16-byte buffer still gives the encoder room to write.
  if (out.empty()) out.resize(16);
  std::size_t outSize = out.size();
  const bool ok = BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &outSize,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("brotli compression failed");
  out.resize(outSize);
  return out;
}

}  // namespace murmelo::packer
