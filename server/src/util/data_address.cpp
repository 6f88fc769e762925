/*
 * Decodes inline JPEG, PNG or WebP data addresses strictly into their declared type and raw bytes;
 * the bytes are not checked to be a picture.
 */
#include "util/data_address.h"

#include <sodium.h>

#include "util/text.h"

namespace murmelo::data_address {

std::optional<InlineImage> decodeImage(std::string_view address) {
  for (std::string_view type : {"jpeg", "png", "webp"}) {
    const std::string prefix = "data:image/" + std::string(type) + ";base64,";
    if (!text::startsWith(address, prefix)) continue;
    std::string_view payload = address.substr(prefix.size());
    if (payload.empty()) return std::nullopt;
    // Base64 yields at most three bytes per four characters, and the extra three leave room for a
    // partial last group; for example, 8 characters get 9 bytes for at most 6.
    std::string decoded(payload.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With no ignore set, the end check rejects any character outside the alphabet or after the
    // payload instead of stopping early.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), payload.data(),
                          payload.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != payload.data() + payload.size()) {
      return std::nullopt;
    }
    decoded.resize(length);
    return InlineImage{std::string(type), std::move(decoded)};
  }
  return std::nullopt;
}

}  // namespace murmelo::data_address
