/*
 * Accepts or refuses an image data address sent by a client. Checks run from cheapest to most
 * expensive: a cap on the raw text length, data address decoding, a signature check on the decoded
 * bytes, and finally a full decode within a side limit. The chat-picture path also demands JPEG
 * and an end-of-image marker as the last bytes.
 */
#include "domain/image_data.h"

#include <string>

#include "domain/image_decode.h"

namespace murmelo::image_data {
namespace {

using data_address::InlineImage;

// Compares the leading bytes with the declared type's signature. An unknown type is refused. A
// WebP must also carry its format tag at byte offset 8, so it needs at least 12 bytes.
bool hasSignature(std::string_view type, const std::string& bytes) {
  const auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  if (type == "jpeg") return starts("\xFF\xD8\xFF");
  if (type == "png") return starts("\x89PNG\r\n\x1A\n");
  if (type == "webp") return bytes.size() >= 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0;
  return false;
}

// Anything that is neither png nor jpeg maps to Webp. That is sound only because hasSignature,
// evaluated first in the condition, has already refused other types.
ImageType kindOf(std::string_view type) {
  if (type == "png") return ImageType::Png;
  return type == "jpeg" ? ImageType::Jpeg : ImageType::Webp;
}

// The last two bytes are the end-of-image marker: libjpeg stops there and would ignore anything after.
bool endsAtEndOfImage(const std::string& bytes) {
  return bytes.size() >= 4 && bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

}  // namespace

std::optional<InlineImage> acceptableImage(std::string_view address, std::size_t maxChars, unsigned maxSide) {
  // The length cap on the encoded text runs before any decoding, which bounds the work done on
  // oversized input.
  if (address.size() > maxChars) return std::nullopt;
  auto image = data_address::decodeImage(address);
  if (!image || !hasSignature(image->type, image->bytes) || !decodes(kindOf(image->type), image->bytes, maxSide)) {
    return std::nullopt;
  }
  return image;
}

std::optional<InlineImage> acceptablePicture(std::string_view address, std::size_t maxChars) {
  if (address.size() > maxChars) return std::nullopt;
  auto image = data_address::decodeImage(address);
  // Declared type, signature and trailing marker are all checked before the full decode, so most
  // bad pictures are refused without allocating pixels.
  if (!image || image->type != "jpeg" || !hasSignature("jpeg", image->bytes) || !endsAtEndOfImage(image->bytes) ||
      !decodes(ImageType::Jpeg, image->bytes, kPictureMaxSide)) {
    return std::nullopt;
  }
  return image;
}

}  // namespace murmelo::image_data
