/*
 * Tests two input parsers: image_data::acceptablePicture, fed data addresses built from real
 * libjpeg-turbo encodings and from hand-forged headers, and query_string::value, run over a table
 * of queries. Every case carries a label that is streamed into its failure message, so a failing
 * row names itself.
 */
#include <gtest/gtest.h>

#include <sodium.h>
#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

#include "domain/image_data.h"
#include "util/query_string.h"

using namespace murmelo;

namespace {

std::string base64(const std::string& bytes) {
  // libsodium sizes the buffer for the padded original variant, terminator included.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string jpegAddress(const std::string& bytes) { return "data:image/jpeg;base64," + base64(bytes); }

// A forged JPEG: start of image, a baseline frame header of the given size, end of image.
std::string jpeg(int width, int height) {
  // Each dimension takes two bytes, high byte first, with height written before width.
  std::string bytes = "\xFF\xD8";
  bytes += std::string("\xFF\xC0\x00\x11\x08", 5);
  bytes += static_cast<char>(height >> 8);
  bytes += static_cast<char>(height & 0xFF);
  bytes += static_cast<char>(width >> 8);
  bytes += static_cast<char>(width & 0xFF);
  bytes += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
  return bytes;
}

}  // namespace

// A real picture of the given size, as the sender's client encodes one.
std::string encodedJpeg(int width, int height) {
  // The deleter releases the compressor on every path. tjCompress2 allocates out itself because it
  // starts null, with size 0; tjFree releases it after the copy. A pitch of 0 means the rows are
  // tightly packed, width times 3 bytes.
  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3, 0x80);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(handle.get(), pixels.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0), 0);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return bytes;
}

// Every case runs with a cap of 900000. The last check shows that a cap of 20 refuses the same
// picture that passes above.
TEST(ChatPicture, AcceptsOnlyWholeJpegsWithinTheSideLimit) {
  const std::string picture = encodedJpeg(64, 48);
  struct Case {
    const char* what;
    std::string address;
    bool accepted;
  };
  // Besides whole pictures, the cases probe the side limit and one past it, headers with no image
  // data, truncation, bytes appended after the end, a scan with no frame header, PNG content or
  // media type, and bad base64.
  const std::vector<Case> cases = {
      {"a real picture", jpegAddress(picture), true},
      {"the longest side allowed", jpegAddress(encodedJpeg(image_data::kPictureMaxSide, 8)), true},
      {"a side over the limit", jpegAddress(encodedJpeg(image_data::kPictureMaxSide + 1, 8)), false},
      {"a header claiming 8192 x 8192 with no image data", jpegAddress(jpeg(8192, 8192)), false},
      {"a header of a sane size with no image data", jpegAddress(jpeg(1600, 1067)), false},
      {"a truncated picture", jpegAddress(picture.substr(0, picture.size() / 2)), false},
      {"a page behind the end of the picture", jpegAddress(picture + "<html><script>alert(1)</script></html>"), false},
      {"no frame header before the image data", jpegAddress(std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8)), false},
      {"PNG bytes declared as JPEG", jpegAddress("\x89PNG\r\n\x1A\n0000"), false},
      {"PNG address", "data:image/png;base64," + base64(picture), false},
      {"broken base64", "data:image/jpeg;base64,/9j/4A*Q", false},
      {"empty payload", "data:image/jpeg;base64,", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image_data::acceptablePicture(c.address, 900000).has_value(), c.accepted) << c.what;
  EXPECT_FALSE(image_data::acceptablePicture(jpegAddress(picture), 20).has_value()) << "over the size cap";
}

TEST(QueryString, DecodesTheNamedValue) {
  struct Case {
    const char* query;
    const char* name;
    std::optional<std::string> value;
  };
  // '+' decodes to a space but %2B to '+'. A bare name yields an empty value. The first of
  // repeated names wins. A pair named x%71 does not match q, so the value comes from the second
  // pair.
  const std::vector<Case> cases = {
      {"before=15&limit=20", "limit", "20"},
      {"q=%D0%BC%D0%BE%D1%81%D1%82", "q", "мост"},
      {"q=a+b%2Bc", "q", "a b+c"},
      {"q=", "q", ""},
      {"q", "q", ""},
      {"limit=5", "q", std::nullopt},
      {"", "q", std::nullopt},
      {"q=1&q=2", "q", "1"},
      {"x%71=1&q=2", "q", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(query_string::value(c.query, c.name), c.value) << c.query;
  // An escape cut short, non-hex digits and %FF all throw.
  for (const char* bad : {"q=%", "q=%4", "q=%ZZ", "q=%FF"}) {
    EXPECT_THROW((void)query_string::value(bad, "q"), std::invalid_argument) << bad;
  }
}
