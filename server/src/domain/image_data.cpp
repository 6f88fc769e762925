#include "domain/image_data.h"

#include <sodium.h>

#include <optional>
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

// The bytes behind "data:image/<type>;base64,<payload>", decoded strictly; nullopt for any other form.
std::optional<std::string> decodeAddress(std::string_view address, std::string_view type) {
  const std::string prefix = "data:image/" + std::string(type) + ";base64,";
  if (!text::startsWith(address, prefix)) return std::nullopt;
  address.remove_prefix(prefix.size());
  if (address.empty()) return std::nullopt;
  std::string decoded(address.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), address.data(),
                        address.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != address.data() + address.size()) {
    return std::nullopt;
  }
  decoded.resize(length);
  return decoded;
}

// The last two bytes are the end-of-image marker: libjpeg stops there and would ignore anything after.
bool endsAtEndOfImage(const std::string& bytes) {
  return bytes.size() >= 4 && bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

}  // namespace

bool isAcceptableImage(std::string_view address, std::size_t maxChars, unsigned maxSide) {
  if (address.size() > maxChars) return false;
  for (std::string_view type : {"jpeg", "png", "webp"}) {
    if (!text::startsWith(address, "data:image/" + std::string(type) + ";")) continue;
    const auto decoded = decodeAddress(address, type);
    if (!decoded || !hasSignature(type, *decoded)) return false;
    const ImageType kind = type == "png" ? ImageType::Png : type == "jpeg" ? ImageType::Jpeg : ImageType::Webp;
    return decodes(kind, *decoded, maxSide);
  }
  return false;
}

bool isAcceptablePicture(std::string_view address, std::size_t maxChars) {
  if (address.size() > maxChars) return false;
  const auto decoded = decodeAddress(address, "jpeg");
  return decoded && hasSignature("jpeg", *decoded) && endsAtEndOfImage(*decoded) &&
         decodes(ImageType::Jpeg, *decoded, kPictureMaxSide);
}

}  // namespace murmelo::image_data
