#include "config_js.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace murmelo::packer {
namespace {

void appendUnit(std::string& out, std::uint32_t unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
  out += buffer;
}

// Decodes one UTF-8 sequence at `i`, advancing it; throws on malformed input.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  std::uint32_t minimum = 0;
  // The lead bytes C0 and C1 are rejected because they could only start overlong two-byte forms;
  // F5 and above are rejected too. Example: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, cp = lead & 0x1f, minimum = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, cp = lead & 0x0f, minimum = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    throw std::invalid_argument("malformed UTF-8");
  }
  if (i + length > text.size()) throw std::invalid_argument("malformed UTF-8");
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xc0) != 0x80) throw std::invalid_argument("malformed UTF-8");
    cp = (cp << 6) | (next & 0x3f);
  }
  // The minimum catches overlong three- and four-byte forms; for example, E0 80 80 decodes to 0,
  // which is below 0x800. UTF-16 surrogate code points are refused as well.
  if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) throw std::invalid_argument("malformed UTF-8");
  i += length;
  return cp;
}

}  // namespace

std::string jsStringLiteral(std::string_view utf8) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x80) {
      const std::uint32_t cp = decodeUtf8(utf8, i);
      if (cp >= 0x10000) {
        const std::uint32_t v = cp - 0x10000;
        appendUnit(out, 0xd800 + (v >> 10));
        appendUnit(out, 0xdc00 + (v & 0x3ff));
      } else {
        appendUnit(out, cp);
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': appendUnit(out, c); break;  // never "</script" in any context
      default:
        if (c < 0x20 || c == 0x7f)
          appendUnit(out, c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Malformed UTF-8 in any of the three values throws std::invalid_argument out of this function.
std::string makeConfigJs(std::string_view serverUrl, std::string_view serverKey, std::string_view defaultRoom) {
  std::string js = "// Packaged configuration, written when the program was built.\n";
  js += "window.MURMELO_CONFIG = {\n";
  js += "  serverUrl: " + jsStringLiteral(serverUrl) + ",\n";
  js += "  serverKey: " + jsStringLiteral(serverKey) + ",\n";
  js += "  defaultRoom: " + jsStringLiteral(defaultRoom) + ",\n";
  js += "};\n";
  return js;
}

}  // namespace murmelo::packer
