/*
 * Decodes a whole PNG, JPEG or WebP in memory and reports only whether the decode worked. Each
 * decoder reads the header dimensions and refuses sides outside 1 to maxSide before allocating
 * pixels. The pixels are then decoded into a buffer that is thrown away. decodes dispatches on the
 * ImageType enum to one of the three library-specific functions.
 */
#include "domain/image_decode.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <memory>
#include <vector>

namespace murmelo::image_data {
namespace {

// Parameters are long so that libpng's unsigned widths and the int widths from TurboJPEG and
// libwebp compare without sign surprises. A zero side is refused. For example, with maxSide 2048,
// a 2048 x 1 image passes and a 2049 x 10 image fails.
bool sizeAllowed(long width, long height, unsigned maxSide) {
  return width > 0 && height > 0 && width <= static_cast<long>(maxSide) && height <= static_cast<long>(maxSide);
}

bool decodesPng(const std::string& bytes, unsigned maxSide) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  if (!sizeAllowed(image.width, image.height, maxSide)) {
    png_image_free(&image);
    return false;
  }
  // The output format is set before PNG_IMAGE_SIZE, which sizes the buffer from it: 4 bytes per
  // pixel, so 100 x 100 needs 40000 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  // libpng reports damaged data as a warning and still "succeeds" with what it could read.
  return ok && (image.warning_or_error & PNG_IMAGE_ERROR) == 0 && image.warning_or_error == 0;
}

bool decodesJpeg(const std::string& bytes, unsigned maxSide) {
  // The handle is owned by a unique_ptr with tjDestroy as deleter, so it is released on every
  // return path.
  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  if (!handle) return false;
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (tjDecompressHeader3(handle.get(), data, bytes.size(), &width, &height, &subsampling, &colorspace) != 0) {
    return false;
  }
  if (!sizeAllowed(width, height, maxSide)) return false;
  // The buffer holds 3 bytes per pixel to match TJPF_RGB. The product is computed in size_t after
  // the side check has capped both factors.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  // Warnings (a truncated or damaged stream) count as failures too.
  return tjDecompress2(handle.get(), data, bytes.size(), pixels.data(), width, 0, height, TJPF_RGB,
                       TJFLAG_STOPONWARNING) == 0;
}

bool decodesWebp(const std::string& bytes, unsigned maxSide) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int width = 0;
  int height = 0;
  // WebPGetInfo reads only the header, so the canvas size is checked before WebPDecodeRGBA
  // allocates.
  if (!WebPGetInfo(data, bytes.size(), &width, &height) || !sizeAllowed(width, height, maxSide)) return false;
  uint8_t* pixels = WebPDecodeRGBA(data, bytes.size(), &width, &height);
  if (!pixels) return false;
  // The decoded pixels are freed at once, since only whether decoding succeeded is needed.
  WebPFree(pixels);
  return true;
}

}  // namespace

bool decodes(ImageType type, const std::string& bytes, unsigned maxSide) {
  switch (type) {
    case ImageType::Png: return decodesPng(bytes, maxSide);
    case ImageType::Jpeg: return decodesJpeg(bytes, maxSide);
    case ImageType::Webp: return decodesWebp(bytes, maxSide);
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

}  // namespace murmelo::image_data
