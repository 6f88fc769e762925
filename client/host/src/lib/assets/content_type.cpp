/*
 * Maps a path's extension to a MIME type by walking a fixed suffix table in order and taking the
 * first case-insensitive match.
 */
#include "assets/content_type.h"

#include <array>
#include <utility>

namespace murmelo::assets {
namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    // Only the path is lowered, so every suffix in the table must be written in lowercase.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Longer suffixes first: ".tar.gz" must win over ".gz".
constexpr std::array<std::pair<std::string_view, const char*>, 24> kTypes{{
    {".tar.gz", "application/gzip"},
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".cjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".wasm", "application/wasm"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".wav", "audio/wav"},
    {".onnx", "application/octet-stream"},
    {".txt", "text/plain; charset=utf-8"},
    {".gz", "application/gzip"},
}};

}  // namespace

// For example, "/A.Tar.GZ" matches ".tar.gz" before ".gz", and "/notes" matches nothing and gets
// octet-stream. The table's declared size must equal its entry count: an extra value-initialized
// slot would hold an empty suffix that matches every path.
QByteArray contentTypeForPath(std::string_view path) {
  for (const auto& [suffix, type] : kTypes) {
    if (endsWithNoCase(path, suffix)) return QByteArray(type);
  }
  return QByteArrayLiteral("application/octet-stream");
}

}  // namespace murmelo::assets
