#include "net/server_runner.h"

#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <thread>

#include "app/app_services.h"
#include "net/transport.h"
#include "util/log.h"

namespace murmelo {
namespace {

using namespace net;

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, TransportContext& context) {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      continue;  // for example too many open files: keep serving the others
    }
    socket.set_option(tcp::no_delay(true), ec);
    asio::co_spawn(acceptor.get_executor(), serveHttp(std::move(socket), context), asio::detached);
  }
}

}  // namespace

int runServer(AppServices& app, const ListenAddress& address, unsigned workerThreads) {
  asio::io_context io(1);
  asio::thread_pool workers(workerThreads);
  TransportContext context{app, workers};

  beast::error_code ec;
  const auto ip = asio::ip::make_address(address.host, ec);
  if (ec) {
    log::error("invalid listen address: " + address.host);
    return 2;
  }
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(ip, address.port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    log::error("cannot listen on " + address.host + ":" + std::to_string(address.port) + ": " + ec.message());
    return 1;
  }
  const auto bound = acceptor.local_endpoint();
  const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  std::printf("murmelo-server listening on http://%s:%u\n", host.c_str(), static_cast<unsigned>(bound.port()));
  std::fflush(stdout);

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const beast::error_code&, int) {
    log::info("shutting down");
    acceptor.close();
    io.stop();
  });
  asio::co_spawn(io, acceptLoop(acceptor, context), asio::detached);
  io.run();
  workers.stop();
  workers.join();
  return 0;
}

}  // namespace murmelo
