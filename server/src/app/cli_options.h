// Command-line parsing. Secrets never come from here: the server key lives in a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murmelo {

struct ServeOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8600;
  std::string dataDir;
  std::string publicUrl;
  std::vector<std::string> allowedOrigins;
  std::string keyFile;  // empty: DATA_DIR/server.key, created at first start
  double rateLimitScale = 1.0;
  int64_t sessionTtlSeconds = 0;  // 0: the default sliding expiry
  int64_t wsAuthTimeoutSeconds = 0;
  unsigned workers = 4;
  unsigned ioThreads = 0;  // 0: picked from the machine's cores
  std::vector<std::string> trustedProxies;
  std::size_t maxConnections = 0;              // 0: from the descriptor limit
  std::size_t maxConnectionsPerAddress = 256;  // 0: no cap
  int dbBusyTimeoutMs = 5000;
  bool registrationOpen = true;
  // Argon2id cost: "interactive" (64 MiB, the default) or "minimal" (only for test runs).
  std::string passwordCost = "interactive";
  // Tests only: "advance MS" lines on standard input move the wall clock ahead.
  bool testClock = false;
  std::vector<std::string> turnUrls;
  std::string turnSecretFile;       // the TURN server's shared secret, first line
  int64_t turnTtlSeconds = 0;       // 0: the default credential lifetime
  std::string linkPreviewEndpoint;  // empty: no video title lookups
  // Both or neither: the listening port then speaks only TLS (https and wss).
  std::string tlsCertFile;
  std::string tlsKeyFile;
  // /metrics on a listener of its own, off when empty: the main port is public, this one need not be.
  std::string metricsHost;
  uint16_t metricsPort = 0;
};

struct CreateAdminOptions {
  std::string dataDir;
  std::string login;
  std::string nickname;
};

struct CliCommand {
  enum class Kind { Serve, CreateAdmin, Help, Version } kind = Kind::Help;
  ServeOptions serve;
  CreateAdminOptions createAdmin;
};

// Throws std::invalid_argument with a message for the user on bad input.
[[nodiscard]] CliCommand parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

// "HOST:PORT" or "[V6]:PORT"; port 0 allowed.
[[nodiscard]] bool parseListenAddress(const std::string& text, std::string& host, uint16_t& port);

}  // namespace murmelo
