// Internal to the transport: /metrics on a listener of its own, so the public port never shows it.
#pragma once
#include "net/transport.h"

namespace murmelo::net {

// Accepts until the acceptor closes. Each connection gets one reply: GET /metrics in the Prometheus text
// format, 404 for any other path, 405 for any other method.
asio::awaitable<void> serveMetrics(tcp::acceptor& acceptor, TransportContext& context);

}  // namespace murmelo::net
