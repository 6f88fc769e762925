// UTF-8 text helpers. Limits are counted in code points so any text the client accepts also passes here.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace murmelo::text {

bool isValidUtf8(std::string_view s);
// Number of code points; only meaningful for valid UTF-8.
std::size_t codePointCount(std::string_view s);
// Removes leading and trailing white space the way the page's String.prototype.trim does.
std::string trim(std::string_view s);
// Drops NUL and other control characters; line feed and tab survive when keepLineBreaks is set.
std::string stripControl(std::string_view s, bool keepLineBreaks);
// Code points that show something: spaces, joiners, direction marks, fillers and the like do not count.
std::size_t visibleCodePointCount(std::string_view s);
// Drops the embedding, override and isolate controls, which would reorder the text shown after a name.
std::string stripBidiControls(std::string_view s);
std::string asciiLower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace murmelo::text
