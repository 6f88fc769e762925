/*
 * Decodes one brotli-packed asset into a buffer of its recorded size.
 */
#include "assets/asset_decompress.h"

#include <brotli/decode.h>

#include <limits>

namespace murmelo::assets {

std::optional<QByteArray> decompressAsset(const AssetTable& table, const PackedAsset& asset) {
  // A size that QByteArray cannot hold is refused before anything is allocated.
  if (asset.originalSize > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max())) return std::nullopt;
  QByteArray out(static_cast<qsizetype>(asset.originalSize), Qt::Uninitialized);
  const auto packed = table.packedBytes(asset);
  // In: the buffer's capacity; out: the number of bytes actually written.
  std::size_t decodedSize = asset.originalSize;
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(packed.size(), reinterpret_cast<const std::uint8_t*>(packed.data()), &decodedSize,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // Any decoder result but success is refused; output shorter than the recorded size is caught by
  // the size check.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != asset.originalSize) return std::nullopt;
  return out;
}

}  // namespace murmelo::assets
