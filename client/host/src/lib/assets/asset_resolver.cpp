/*
 * Turns a raw request path into a table entry. percentDecode undoes URL escapes, resolveAssetPath
 * tries the exact path and then the .html, /index.html and index-page fallbacks, and printable
 * keeps request text in log lines on one line.
 */
#include "assets/asset_resolver.h"

namespace murmelo::assets {
namespace {

// -1 marks a character that is not a hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Request paths come from page content; keep each log entry on one line.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, DEL and the backslash itself become \xHH; a newline, for example, gives
    // "\x0a". Escaping the backslash means a literal one cannot be mistaken for an escape.
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string percentDecode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Needs two characters after the '%'. "%2F" becomes '/', while "%zz", or a '%' too close to
    // the end, is copied as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int hi = hexValue(encoded[i + 1]);
      const int lo = hexValue(encoded[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += encoded[i];
  }
  return out;
}

std::optional<ResolvedAsset> resolveAssetPath(const AssetTable& table, std::string_view requestPath,
                                              std::vector<std::string>* fallbackLog) {
  std::string path = percentDecode(requestPath);
  // One trailing and one leading slash are dropped, so "/docs/" becomes "docs" and is looked up as
  // "/docs".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);

  const std::string requested = "/" + path;
  const auto tryPath = [&](const std::string& candidate, bool isFallback) -> std::optional<ResolvedAsset> {
    const PackedAsset* asset = table.find(candidate);
    if (asset == nullptr) return std::nullopt;
    if (isFallback && fallbackLog != nullptr)
      fallbackLog->push_back("Murmelo asset fallback: " + printable(requested) + " -> " + candidate);
    return ResolvedAsset{candidate, asset};
  };

  // "" or "/" goes straight to the index page, and no fallback line is written.
  if (path.empty()) return tryPath(std::string(kIndexPage), false);
  if (auto found = tryPath(requested, false)) return found;
  // For example, "/docs" tries "/docs", then "/docs.html", then "/docs/index.html", and last
  // "/index.html"; each fallback that answers is logged.
  if (auto found = tryPath(requested + ".html", true)) return found;
  if (auto found = tryPath(requested + "/index.html", true)) return found;
  if (auto found = tryPath(std::string(kIndexPage), true)) return found;
  // Reached only when the index page itself is missing.
  if (fallbackLog != nullptr) fallbackLog->push_back("Murmelo asset missing: " + printable(requested));
  return std::nullopt;
}

std::optional<ResolvedAsset> resolveAssetPath(std::string_view requestPath, std::vector<std::string>* fallbackLog) {
  return resolveAssetPath(linkedAssetTable(), requestPath, fallbackLog);
}

}  // namespace murmelo::assets
