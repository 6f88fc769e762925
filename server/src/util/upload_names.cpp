/*
 * Makes and checks stored picture names through one table, kKinds. The table ties the image type
 * passed to newName, the extension in the name, and the content type that contentType returns for
 * it.
 */
#include "util/upload_names.h"

#include <algorithm>
#include <stdexcept>

#include "util/crypto.h"

namespace murmelo::upload_names {
namespace {

// 16 random bytes in hex give exactly these 32 digits.
constexpr std::size_t kHexDigits = 32;

struct Kind {
  std::string_view imageType;
  std::string_view extension;
  std::string_view contentType;
};

constexpr Kind kKinds[] = {
    {"jpeg", "jpg", "image/jpeg"},
    {"png", "png", "image/png"},
    {"webp", "webp", "image/webp"},
};

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

const Kind* kindOfName(std::string_view name) {
  // The extension is everything after the dot and must equal a table entry exactly. For example,
  // 32 digits followed by ".jpeg" fail, because "jpeg" is an image type, not an extension.
  if (name.size() < kHexDigits + 2 || name[kHexDigits] != '.') return nullptr;
  const std::string_view extension = name.substr(kHexDigits + 1);
  for (const Kind& kind : kKinds) {
    if (kind.extension == extension) return &kind;
  }
  return nullptr;
}

}  // namespace

std::string newName(std::string_view imageType) {
  for (const Kind& kind : kKinds) {
    // Any other type, for example "gif", reaches the throw.
    if (kind.imageType == imageType) return crypto::toHex(crypto::randomBytes(16)) + "." + std::string(kind.extension);
  }
  throw std::invalid_argument("unknown picture type");
}

bool isName(std::string_view name) {
  // The hex digits are checked only here, after the shape and extension pass.
  return kindOfName(name) != nullptr && std::all_of(name.begin(), name.begin() + kHexDigits, isLowerHex);
}

std::string address(std::string_view name) { return std::string(kPathPrefix) + std::string(name); }

std::string_view contentType(std::string_view name) {
  const Kind* kind = kindOfName(name);
  return kind ? kind->contentType : std::string_view{};
}

}  // namespace murmelo::upload_names
