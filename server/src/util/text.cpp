/*
 * UTF-8 helpers built on one strict decoder, which rejects overlong forms, surrogates and values
 * above U+10FFFF. isValidUtf8 stops at the first bad sequence, and trim stops there too.
 * stripControl and the forEachCodePoint users skip a bad byte and carry on. codePointCount does
 * not decode at all; it counts lead bytes.
 */
#include "util/text.h"

#include <cstdint>
#include <utility>

namespace murmelo::text {
namespace {

// Decodes one code point at s[i]; returns its length, or 0 when the sequence is malformed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is malformed, for example a three-byte lead that
  // is the string's last byte.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Indexed by length, this gives the smallest value each length may carry. Example: the bytes C1
  // 81 decode to 0x41, which is below 0x80, so this overlong form is rejected.
  static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// The default branch covers the run from U+2000 to U+200A without a case for each value.
bool isJsWhitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// The C0 controls, DEL, and the C1 range 0x80 to 0x9F.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool isValidUtf8(std::string_view s) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = decode(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Counts each byte that is not a continuation byte (10xxxxxx). For example, the two bytes C3 A9
// count as 1. On invalid input, stray lead bytes are counted too.
std::size_t codePointCount(std::string_view s) {
  std::size_t count = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  char32_t cp;
  while (begin < end) {
    const std::size_t len = decode(s, begin, cp);
    // A malformed sequence ends the leading scan, so malformed bytes are never trimmed away.
    if (len == 0 || !isJsWhitespace(cp)) break;
    begin += len;
  }
  // Walk back to the start of the last code point each time.
  while (end > begin) {
    // Steps back over continuation bytes to find a lead, but never below begin, so the two scans
    // cannot cross. The check start + len != end stops trimming at stray continuation bytes whose
    // lead does not end exactly at end.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const std::size_t len = decode(s, start, cp);
    if (len == 0 || start + len != end || !isJsWhitespace(cp)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string stripControl(std::string_view s, bool keepLineBreaks) {
  std::string out;
  out.reserve(s.size());
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = decode(s, i, cp);
    // Since only decoded, well-formed sequences are appended, the output holds no malformed UTF-8.
    if (len == 0) {  // malformed byte: drop it
      ++i;
      continue;
    }
    // Carriage return is a control character and is dropped even with keepLineBreaks, so CRLF
    // becomes LF.
    const bool keep = !isControl(cp) || (keepLineBreaks && (cp == '\n' || cp == '\t'));
    if (keep) out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

namespace {

// Characters that render as nothing (or as plain space): spaces, joiners, direction marks, fillers,
// variation selectors and tags.
bool isInvisible(char32_t cp) {
  // Everything up to space, DEL, the C1 range and no-break space counts as invisible before the
  // table is consulted.
  if (cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0)) return true;
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},  {0x1680, 0x1680},
      {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F},   {0x2028, 0x202F},  {0x205F, 0x206F},
      {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},  {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
  // Each range is inclusive. The nineteen entries are scanned one by one.
  for (const auto& [low, high] : kRanges) {
    if (cp >= low && cp <= high) return true;
  }
  return false;
}

// Other format characters that isInvisible knows, such as those in U+2000 to U+200F, are kept by
// stripBidiControls.
bool isBidiControl(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

}  // namespace

// Calls visit(codePoint, itsBytes) for each well-formed code point; malformed bytes are skipped.
template <typename Visit>
void forEachCodePoint(std::string_view s, Visit visit) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = decode(s, i, cp);
    if (len == 0) {
      ++i;
      continue;
    }
    visit(cp, s.substr(i, len));
    i += len;
  }
}

std::size_t visibleCodePointCount(std::string_view s) {
  std::size_t count = 0;
  // Malformed bytes count nothing, because forEachCodePoint skips them.
  forEachCodePoint(s, [&](char32_t cp, std::string_view) { count += isInvisible(cp) ? 0 : 1; });
  return count;
}

std::string stripBidiControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  forEachCodePoint(s, [&](char32_t cp, std::string_view bytes) {
    if (!isBidiControl(cp)) out.append(bytes);
  });
  return out;
}

// Only A to Z change. Bytes of multibyte sequences are 0x80 or above and pass through untouched.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// substr clamps to the size of s, so a prefix longer than s simply fails the comparison.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Builds two lowered copies, so non-ASCII letters must match byte for byte.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

}  // namespace murmelo::text
