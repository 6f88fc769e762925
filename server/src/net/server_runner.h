// Runs the HTTP + WebSocket listener until SIGINT/SIGTERM. No network headers leak from here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace murmelo {

struct AppServices;

struct ListenAddress {
  std::string host;
  uint16_t port = 0;  // 0: the system picks a free port
};

struct RunnerOptions {
  unsigned workerThreads = 4;  // route handlers and realtime store work
  unsigned ioThreads = 0;      // 0: picked from the machine's cores
  unsigned passwordThreads = 0;
  std::size_t maxConnections = 0;              // 0: from the descriptor limit
  std::size_t maxConnectionsPerAddress = 256;  // 0: no cap per address
  std::string tlsCertFile;                     // with tlsKeyFile: the port speaks only TLS
  std::string tlsKeyFile;
  std::optional<ListenAddress> metrics;  // where /metrics is served; none: nowhere
};

// Prints "murmelo-server listening on http://HOST:PORT" (https with TLS) once the socket is bound, after
// "murmelo-server metrics on http://HOST:PORT/metrics" when metrics are served. On SIGTERM it closes every
// socket with 1001, lets requests in flight finish (refusing new ones), checkpoints the store and returns
// within a few seconds. Returns the exit code.
int runServer(AppServices& app, const ListenAddress& address, const RunnerOptions& options);

}  // namespace murmelo
