// Picture names are the only thing a request can ask the picture path for, so their form is exact.
#include <gtest/gtest.h>

#include <string>

#include "util/upload_names.h"

using namespace murmelo;

// A requested type must be one of jpeg, png or webp, or `newName` throws `invalid_argument`. The
// type comes back through `contentType`, and `address` places the name under "/uploads/".
TEST(UploadNames, NewNamesAreRandomAndCarryTheirType) {
  const std::string jpeg = upload_names::newName("jpeg");
  EXPECT_TRUE(upload_names::isName(jpeg)) << jpeg;
  EXPECT_NE(jpeg, upload_names::newName("jpeg"));
  EXPECT_EQ(upload_names::contentType(jpeg), "image/jpeg");
  EXPECT_EQ(upload_names::contentType(upload_names::newName("png")), "image/png");
  EXPECT_EQ(upload_names::contentType(upload_names::newName("webp")), "image/webp");
  EXPECT_THROW(static_cast<void>(upload_names::newName("svg+xml")), std::invalid_argument);
  EXPECT_EQ(upload_names::address(jpeg), "/uploads/" + jpeg);
}

// Since `newName("jpeg")` results pass `isName` while ".jpeg" is refused below, a jpeg name must
// end in another extension, such as the accepted ".jpg".
TEST(UploadNames, AcceptsOnlyTheExactFormTheServerMakes) {
  const std::string hex(32, 'a');
  struct Case {
    std::string name;
    bool valid;
  };
  // A valid name is exactly 32 lowercase hex digits plus ".jpg", ".png" or ".webp". "g" is not
  // hex, and the five-character literal keeps an embedded NUL inside the extension.
  const Case cases[] = {
      {hex + ".jpg", true},
      {"0123456789abcdef0123456789abcdef.webp", true},
      {hex + ".png", true},
      {std::string(32, 'A') + ".jpg", false},  // upper case
      {std::string(31, 'a') + ".jpg", false},
      {std::string(33, 'a') + ".jpg", false},
      {std::string(31, 'a') + "g.jpg", false},
      {hex + ".jpeg", false},
      {hex + ".svg", false},
      {hex + ".jpg.png", false},
      {hex + ".jpg/", false},
      {hex, false},
      {hex + ".", false},
      {"../" + hex.substr(3) + ".jpg", false},
      {std::string(hex) + std::string(".jp\0g", 5), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(upload_names::isName(c.name), c.valid) << c.name;
}
