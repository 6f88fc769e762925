#include "domain/image_data.h"

#include <sodium.h>

#include <string>

#include "domain/image_decode.h"
#include "util/text.h"

namespace murmelo::image_data {
namespace {

bool hasSignature(std::string_view type, const std::string& bytes) {
  const auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  if (type == "jpeg") return starts("\xFF\xD8\xFF");
  if (type == "png") return starts("\x89PNG\r\n\x1A\n");
  if (type == "webp") return bytes.size() >= 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0;
  return false;
}

}  // namespace

bool isAcceptableImage(std::string_view address, std::size_t maxChars, unsigned maxSide) {
  if (address.size() > maxChars) return false;
  std::string_view type;
  for (std::string_view candidate : {"jpeg", "png", "webp"}) {
    const std::string prefix = "data:image/" + std::string(candidate) + ";base64,";
    if (text::startsWith(address, prefix)) {
      type = candidate;
      address.remove_prefix(prefix.size());
      break;
    }
  }
  if (type.empty() || address.empty()) return false;
  std::string decoded(address.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), address.data(),
                        address.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != address.data() + address.size()) {
    return false;
  }
  decoded.resize(length);
  if (!hasSignature(type, decoded)) return false;
  const ImageType kind = type == "png" ? ImageType::Png : type == "jpeg" ? ImageType::Jpeg : ImageType::Webp;
  return decodes(kind, decoded, maxSide);
}

}  // namespace murmelo::image_data
