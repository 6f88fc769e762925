// The checks that keep video title lookups from becoming fetches of addresses a client chose.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "domain/link_preview.h"
#include "net/outbound_address.h"

using namespace murmelo;
using namespace murmelo::link_preview;

namespace {

Endpoint endpoint(const std::string& url) {
  std::string error;
  const auto parsed = parseEndpoint(url, error);
  EXPECT_TRUE(parsed.has_value()) << url << ": " << error;
  return parsed.value_or(Endpoint{});
}

}  // namespace

TEST(LinkPreview, AcceptsOnlyElevenIdCharacters) {
  for (const char* id : {"dQw4w9WgXcQ", "___________", "-a-b-c-d-e-", "ABCDEFGHIJK", "01234567890"}) {
    EXPECT_TRUE(validVideoId(id)) << id;
  }
  for (const char* id : {"", "dQw4w9WgXc", "dQw4w9WgXcQQ", "dQw4w9WgXc/", "../../etc/p", "dQw4w9WgXc%", "a?b=c&d#e@f",
                         "dQw4w9WgXc.", "dQw4w9 WgXc", "dQw4w9WgXcя", "http://evil"}) {
    EXPECT_FALSE(validVideoId(id)) << id;
  }
}

TEST(LinkPreview, TakesAnHttpsEndpointWithOnePlaceForTheIdAndPlainHttpOnlyOnLoopback) {
  const Endpoint https = endpoint("https://Video.Example/oembed?format=json&url=https%3A%2F%2Fv.example%2F{id}");
  EXPECT_TRUE(https.tls);
  EXPECT_EQ(https.host, "video.example");
  EXPECT_EQ(https.port, 443);
  EXPECT_EQ(https.target, "/oembed?format=json&url=https%3A%2F%2Fv.example%2F{id}");
  const Endpoint stub = endpoint("http://127.0.0.1:8123/t/{id}");
  EXPECT_FALSE(stub.tls);
  EXPECT_EQ(stub.port, 8123);
  EXPECT_EQ(endpoint("http://[::1]:9/{id}").host, "::1");
  EXPECT_EQ(endpoint("http://localhost/{id}").port, 80);

  for (const char* url :
       {"http://video.example/{id}", "http://10.0.0.1/{id}", "ftp://127.0.0.1/{id}", "https://video.example/oembed",
        "https://video.example/{id}/{id}", "https://user:pw@video.example/{id}", "https://video.example/{id}#x",
        "https://video.example:0/{id}", "https://video.example:99999/{id}", "https://video.example:/{id}",
        "https://vid eo.example/{id}", "https:///{id}", "https://[::1/{id}", "//video.example/{id}",
        "https://ex_ample/{id}"}) {
    std::string error;
    EXPECT_FALSE(parseEndpoint(url, error).has_value()) << url;
    EXPECT_FALSE(error.empty()) << url;
  }
}

TEST(LinkPreview, PutsTheEncodedIdIntoTheFixedTarget) {
  const Endpoint e = endpoint("https://video.example/oembed?url=watch%3Fv%3D{id}&format=json");
  EXPECT_EQ(targetFor(e, "dQw4w9WgXcQ"), "/oembed?url=watch%3Fv%3DdQw4w9WgXcQ&format=json");
  // Never reached with a checked id; whatever comes stays one encoded value.
  EXPECT_EQ(targetFor(e, "a/b?c&d#"), "/oembed?url=watch%3Fv%3Da%2Fb%3Fc%26d%23&format=json");
}

TEST(LinkPreview, FollowsRedirectsOnlyWithinTheEndpointsOrigin) {
  const Endpoint e = endpoint("http://127.0.0.1:8123/t/{id}");
  const struct {
    const char* location;
    std::optional<std::string> target;
  } cases[] = {
      {"/other/path?x=1", "/other/path?x=1"},
      {"http://127.0.0.1:8123/moved", "/moved"},
      {"HTTP://127.0.0.1:8123", "/"},
      {"http://127.0.0.1:8124/moved", std::nullopt},
      {"http://127.0.0.2:8123/moved", std::nullopt},
      {"https://127.0.0.1:8123/moved", std::nullopt},
      {"//evil.example/moved", std::nullopt},
      {"http://evil.example/", std::nullopt},
      {"http://127.0.0.1:8123@evil.example/", std::nullopt},
      {"relative/path", std::nullopt},
      {"", std::nullopt},
      {"/with space", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sameOriginTarget(e, c.location), c.target) << c.location;
}

TEST(LinkPreview, ReadsAPlainTitleFromTheReplyAndNothingElse) {
  const std::string longTitle(250, 'x');
  const struct {
    std::string body;
    std::optional<std::string> title;
  } cases[] = {
      {R"({"title":"Кошки","author_name":"a"})", "Кошки"},
      {R"({"title":"  a\u0007b\nc  "})", "abc"},
      {R"({"title":")" + longTitle + R"("})", std::string(200, 'x')},
      {R"({"title":")" + std::string(199, 'x') + "я" + R"(z"})", std::string(199, 'x') + "я"},
      {R"({"title":""})", std::nullopt},
      {R"({"title":"   "})", std::nullopt},
      {R"({"title":5})", std::nullopt},
      {R"({"name":"x"})", std::nullopt},
      {R"(["title"])", std::nullopt},
      {"<html>title</html>", std::nullopt},
      {"", std::nullopt},
      {"{\"title\":\"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(titleFromReply(c.body), c.title) << c.body;
}

TEST(LinkPreview, FetchesOverHttpsOnlyFromPublicAddresses) {
  for (const char* address : {"93.184.216.34", "8.8.8.8", "2606:4700::1111", "100.128.0.1", "172.32.0.1"}) {
    EXPECT_TRUE(isPublicAddress(boost::asio::ip::make_address(address))) << address;
  }
  for (const char* address : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254",
                              "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1", "::", "fe80::1",
                              "fc00::1", "fd12::1", "ff02::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1"}) {
    EXPECT_FALSE(isPublicAddress(boost::asio::ip::make_address(address))) << address;
  }
}
