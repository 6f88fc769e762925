// Pictures sent inline as "data:image/<type>;base64,<payload>" addresses, decoded strictly.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::data_address {

struct InlineImage {
  std::string type;   // "jpeg", "png" or "webp"
  std::string bytes;  // the decoded payload, not yet checked to be a picture
};

// The declared type and the bytes of a JPEG, PNG or WebP data address in standard base64 with nothing
// but the alphabet; nullopt for any other form.
[[nodiscard]] std::optional<InlineImage> decodeImage(std::string_view address);

}  // namespace murmelo::data_address
