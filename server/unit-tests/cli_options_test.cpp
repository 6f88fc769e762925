/*
 * Tests parseCommandLine and parseListenAddress: every serve option landing in its field, the TLS
 * and metrics pairs, inputs that must throw invalid_argument, the bracketed IPv6 listen form, and
 * help or version winning over everything else on the line.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/cli_options.h"

using namespace murmelo;

TEST(CliOptions, ServeWithEveryOption) {
  // --allow-origin appears twice, and both values are kept in order. Port 0 is kept as given.
  const CliCommand c = parseCommandLine({"serve", "--listen", "127.0.0.1:0", "--data-dir", "/tmp/d", "--allow-origin",
                                         "http://127.0.0.1:5000", "--allow-origin", "http://x", "--rate-limit-scale",
                                         "0.5", "--session-ttl", "5", "--public-url", "https://m.example"});
  ASSERT_EQ(c.kind, CliCommand::Kind::Serve);
  EXPECT_EQ(c.serve.host, "127.0.0.1");
  EXPECT_EQ(c.serve.port, 0);
  EXPECT_EQ(c.serve.dataDir, "/tmp/d");
  EXPECT_EQ(c.serve.allowedOrigins, (std::vector<std::string>{"http://127.0.0.1:5000", "http://x"}));
  EXPECT_DOUBLE_EQ(c.serve.rateLimitScale, 0.5);
  EXPECT_EQ(c.serve.sessionTtlSeconds, 5);
  EXPECT_EQ(c.serve.publicUrl, "https://m.example");
}

TEST(CliOptions, TlsPairAndMetricsListener) {
  const CliCommand c = parseCommandLine(
      {"serve", "--data-dir", "d", "--tls-key", "k.pem", "--tls-cert", "c.pem", "--metrics-listen", "[::1]:9600"});
  EXPECT_EQ(c.serve.tlsCertFile, "c.pem");
  EXPECT_EQ(c.serve.tlsKeyFile, "k.pem");
  // The brackets around an IPv6 host are removed, leaving the bare address.
  EXPECT_EQ(c.serve.metricsHost, "::1");
  EXPECT_EQ(c.serve.metricsPort, 9600);
  // Off unless asked for: the defaults expose nothing.
  const CliCommand plain = parseCommandLine({"serve", "--data-dir", "d"});
  EXPECT_TRUE(plain.serve.tlsCertFile.empty());
  EXPECT_TRUE(plain.serve.metricsHost.empty());
}

TEST(CliOptions, RefusesBadInput) {
  // Besides the commented rows, a complete TLS pair is refused on create-admin, and an unknown
  // command is refused too.
  const std::vector<std::vector<std::string>> bad = {
      {"serve"},                                                 // no data dir
      {"serve", "--data-dir"},                                   // missing value
      {"serve", "--data-dir", "d", "--listen", "8600"},          // no host
      {"serve", "--data-dir", "d", "--listen", "h:70000"},       // port out of range
      {"serve", "--data-dir", "d", "--password", "secret"},      // unknown option
      {"create-admin", "--data-dir", "d"},                       // no login
      {"serve", "--data-dir", "d", "--tls-cert", "c.pem"},       // a certificate without its key
      {"serve", "--data-dir", "d", "--tls-key", "k.pem"},        // a key without its certificate
      {"serve", "--data-dir", "d", "--metrics-listen", "9600"},  // no host
      {"create-admin", "--data-dir", "d", "--login", "a", "--tls-cert", "c.pem", "--tls-key", "k.pem"},
      {"launch"},
  };
  for (const auto& args : bad) EXPECT_THROW(parseCommandLine(args), std::invalid_argument) << args[0];
}

TEST(CliOptions, ListenAddressForms) {
  std::string host;
  // port starts at 1, so the first assertion shows a successful parse overwrote it. After the
  // failing calls, host and port are not checked.
  uint16_t port = 1;
  ASSERT_TRUE(parseListenAddress("[::1]:8600", host, port));
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, 8600);
  EXPECT_FALSE(parseListenAddress(":8600", host, port));
  EXPECT_FALSE(parseListenAddress("host:", host, port));
}

TEST(CliOptions, HelpAndVersionWinAnywhereOnTheLine) {
  // Help wins even when an invalid listen address comes before it, and an empty line means help.
  // -V is the short form of version.
  const std::vector<std::pair<std::vector<std::string>, CliCommand::Kind>> cases = {
      {{}, CliCommand::Kind::Help},
      {{"help"}, CliCommand::Kind::Help},
      {{"--help"}, CliCommand::Kind::Help},
      {{"serve", "--help"}, CliCommand::Kind::Help},
      {{"create-admin", "-h"}, CliCommand::Kind::Help},
      {{"serve", "--data-dir", "d", "--listen", "bad", "--help"}, CliCommand::Kind::Help},
      {{"--version"}, CliCommand::Kind::Version},
      {{"version"}, CliCommand::Kind::Version},
      {{"serve", "-V"}, CliCommand::Kind::Version},
  };
  for (const auto& [args, kind] : cases) {
    // The failure message names the last argument, or "(nothing)" for an empty line.
    EXPECT_EQ(parseCommandLine(args).kind, kind) << (args.empty() ? "(nothing)" : args.back());
  }
}
