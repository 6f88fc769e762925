#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/client_address.h"

using murmelo::http::clientAddress;

TEST(ClientAddress, ForwardedForIsBelievedOnlyFromTrustedProxies) {
  const std::vector<std::string> trusted{"10.0.0.1", "10.0.0.2"};
  struct Case {
    const char* peer;
    const char* forwarded;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"203.0.113.5", "198.51.100.7", "203.0.113.5"},          // not a proxy: the header is ignored
           {"10.0.0.1", "198.51.100.7", "198.51.100.7"},            // one trusted hop
           {"10.0.0.1", "1.2.3.4, 198.51.100.7", "198.51.100.7"},   // the client's own entries are not believed
           {"10.0.0.1", "198.51.100.7, 10.0.0.2", "198.51.100.7"},  // two trusted hops
           {"10.0.0.1", "", "10.0.0.1"},                            // no header: the proxy itself
           {"10.0.0.1", " , ", "10.0.0.1"},                         // malformed
       }) {
    EXPECT_EQ(clientAddress(c.peer, c.forwarded, trusted), c.expected) << c.peer << " / " << c.forwarded;
  }
}
