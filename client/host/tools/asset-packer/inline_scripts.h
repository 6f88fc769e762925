#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murmelo::packer {

// The texts of the inline <script> elements of an HTML document (those
// without a src attribute) as the browser sees them: the text between the
// tags with line breaks made LF, in document order. Comments are skipped.
std::vector<std::string> extractInlineScripts(std::string_view html);

}  // namespace murmelo::packer
