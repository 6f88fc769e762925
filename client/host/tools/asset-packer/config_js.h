#pragma once

#include <string>
#include <string_view>

namespace murmelo::packer {

// A JavaScript string literal holding `utf8`: double-quoted, with quotes,
// backslashes, control characters, '<' and every non-ASCII character written
// as escapes, so the literal is plain ASCII. Throws std::invalid_argument on
// malformed UTF-8.
std::string jsStringLiteral(std::string_view utf8);

// The packaged configuration script of the page.
std::string makeConfigJs(std::string_view serverUrl, std::string_view serverKey, std::string_view defaultRoom);

}  // namespace murmelo::packer
