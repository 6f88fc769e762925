// Names and addresses of stored pictures (avatars, chat pictures). A name is 128 random bits in hex plus
// the type's extension; pictures are served without any header (plain image loads), so only someone who
// was given the address can load one.
#pragma once
#include <string>
#include <string_view>

namespace murmelo::upload_names {

// Addresses are server paths: the page puts them on the server's base.
inline constexpr std::string_view kPathPrefix = "/uploads/";

// A fresh name for a picture of type "jpeg", "png" or "webp".
[[nodiscard]] std::string newName(std::string_view imageType);
// Exactly the form newName makes: 32 lowercase hex digits, a dot, jpg, png or webp.
[[nodiscard]] bool isName(std::string_view name);
[[nodiscard]] std::string address(std::string_view name);
// The media type of a valid name.
[[nodiscard]] std::string_view contentType(std::string_view name);

}  // namespace murmelo::upload_names
