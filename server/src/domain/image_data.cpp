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

// Walks the JPEG markers to the first start-of-frame and reads its height and width.
bool jpegDimensionsSane(const std::string& bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 2;
  while (i + 4 <= bytes.size()) {
    if (at(i) != 0xFF) return false;
    const unsigned char marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    const std::size_t length = (static_cast<std::size_t>(at(i + 2)) << 8) | at(i + 3);
    if (length < 2) return false;
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (length < 7 || i + 9 > bytes.size()) return false;
      const int height = (at(i + 5) << 8) | at(i + 6);
      const int width = (at(i + 7) << 8) | at(i + 8);
      return height >= 1 && width >= 1 && height <= kMaxImageSide && width <= kMaxImageSide;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // image data or end before any frame header
    i += 2 + length;
  }
  return false;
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

bool isAcceptableJpeg(std::string_view address, std::size_t maxChars) {
  if (address.size() > maxChars) return false;
  const auto decoded = decodeAddress(address, "jpeg");
  return decoded && hasSignature("jpeg", *decoded) && jpegDimensionsSane(*decoded);
}

}  // namespace murmelo::image_data
