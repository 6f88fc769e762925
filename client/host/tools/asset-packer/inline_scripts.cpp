/*
 * Scans HTML text by hand for script elements. It jumps over comments, reads each opening tag's
 * attributes with readAttributes, finds the closing tag case-insensitively, and keeps the
 * normalized bodies of scripts that have no src.
 */
#include "inline_scripts.h"

#include <cctype>

namespace murmelo::packer {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// word must be lowercase, since only the text side is lowered; the same holds for findNoCase.
bool matchesNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    if (matchesNoCase(text, i, word)) return i;
  }
  return std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads the attributes of an opening tag from `at` (just after its name).
// Returns the position after '>' and whether a src attribute was present.
std::size_t readAttributes(std::string_view html, std::size_t at, bool& hasSrc) {
  hasSrc = false;
  std::size_t i = at;
  while (i < html.size()) {
    while (i < html.size() && (isSpace(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) break;
    if (html[i] == '>') return i + 1;
    const std::size_t nameStart = i;
    while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
    std::string name;
    for (std::size_t k = nameStart; k < i; ++k) name += lower(html[k]);
    if (name == "src") hasSrc = true;
    while (i < html.size() && isSpace(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && isSpace(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i];
        const std::size_t close = html.find(quote, i + 1);
        // A quoted value is skipped whole, so a '>' inside quotes does not end the tag; an
        // unclosed quote runs to the end of the text.
        i = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (i < html.size() && !isSpace(html[i]) && html[i] != '>') ++i;
      }
    }
  }
  return html.size();
}

// The parser turns CR LF and lone CR into LF before the text reaches the
// script element, and the browser hashes that text.
std::string normalizedNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> extractInlineScripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      const std::size_t close = html.find("-->", i + 4);
      // An unclosed comment ends the scan, so scripts after it are not returned.
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    const std::size_t afterName = i + 7;
    // "<script" must be followed by a space, '>' or '/', so "<scripts" does not match, and a tag
    // cut off at the end of the text is ignored.
    if (!matchesNoCase(html, i, "<script") || afterName >= html.size() ||
        !(isSpace(html[afterName]) || html[afterName] == '>' || html[afterName] == '/')) {
      ++i;
      continue;
    }
    bool hasSrc = false;
    const std::size_t bodyStart = readAttributes(html, afterName, hasSrc);
    // The first "</script" in any letter case ends the body, even when it appears inside a string
    // in the script.
    const std::size_t bodyEnd = findNoCase(html, "</script", bodyStart);
    if (bodyEnd == std::string_view::npos) break;
    if (!hasSrc) scripts.push_back(normalizedNewlines(html.substr(bodyStart, bodyEnd - bodyStart)));
    // 8 is the length of "</script"; the scan resumes right after it, so a script with src has its
    // body skipped too.
    i = bodyEnd + 8;
  }
  return scripts;
}

}  // namespace murmelo::packer
