// Runs the HTTP + WebSocket listener until SIGINT/SIGTERM. No network headers leak from here.
#pragma once
#include <cstdint>
#include <string>

namespace murmelo {

struct AppServices;

struct ListenAddress {
  std::string host;
  uint16_t port = 0;  // 0: the system picks a free port
};

// Prints "murmelo-server listening on http://HOST:PORT" once the socket is bound. Returns the exit code.
int runServer(AppServices& app, const ListenAddress& address, unsigned workerThreads);

}  // namespace murmelo
