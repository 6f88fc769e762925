#include "net/server_runner.h"

#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "app/app_services.h"
#include "http/client_address.h"
#include "net/metrics_listener.h"
#include "net/tls_context.h"
#include "net/transport.h"
#include "realtime/connection.h"
#include "util/log.h"
#include "util/server_metrics.h"
#include "util/spawn_completion.h"

namespace murmelo {
namespace {

using namespace net;

constexpr auto kShutdownGrace = std::chrono::milliseconds(3500);
// Descriptors kept free for the database, logs and the listener itself.
constexpr std::size_t kReservedDescriptors = 64;

// Raises the soft descriptor limit to the hard one (sockets are descriptors) and returns it.
std::size_t raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? 1'000'000 : static_cast<std::size_t>(limit.rlim_cur);
}

// A repeating condition is logged at most once per interval.
class Throttled {
 public:
  [[nodiscard]] bool due() {
    const auto now = std::chrono::steady_clock::now();
    if (last_ && now - *last_ < std::chrono::seconds(10)) return false;
    last_ = now;
    return true;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

bool isDescriptorShortage(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec.value() == ENFILE;
}

asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, asio::io_context& io, TransportContext& context) {
  Throttled shortage;
  Throttled overCap;
  asio::steady_timer backoff(acceptor.get_executor());
  const auto& trusted = context.app.settings.trustedProxies;
  for (;;) {
    beast::error_code ec;
    // Each connection gets its own strand, so the I/O threads can share the sockets.
    tcp::socket socket =
        co_await acceptor.async_accept(asio::make_strand(io), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted || context.stopping) co_return;
      if (isDescriptorShortage(ec)) {
        // Retrying at once would spin on the same error; give closing sockets a moment.
        if (shortage.due()) log::error("accept_paused", {{"detail", ec.message()}});
        backoff.expires_after(std::chrono::milliseconds(200));
        co_await backoff.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      continue;
    }
    const auto peer = socket.remote_endpoint(ec);
    const std::string address = ec ? std::string() : peer.address().to_string();
    auto slot = context.limits.acquire(address, http::isTrustedProxy(address, trusted));
    if (!slot) {
      if (overCap.due()) {
        log::error("connection_limit_reached", {{"open", static_cast<int64_t>(context.limits.open())}});
      }
      socket.close(ec);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    // The socket and its slot are released as the failed coroutine unwinds; the log says why it ended.
    asio::co_spawn(executor, serveConnection(std::move(socket), std::move(slot), context),
                   SpawnCompletion("connection"));
  }
}

// Freed socket buffers stay in the allocator's arenas; after many connections have gone, hand the pages
// back so the resident size follows the load down.
asio::awaitable<void> trimAfterDrops(asio::io_context& io, TransportContext& context) {
  constexpr std::size_t kWorthTrimming = 512;
  asio::steady_timer tick(io);
  std::size_t peak = context.limits.open();
  while (!context.stopping) {
    tick.expires_after(std::chrono::seconds(1));
    beast::error_code ec;
    co_await tick.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    const std::size_t open = context.limits.open();
    if (peak >= open + kWorthTrimming) {
      ::malloc_trim(0);
      peak = open;
    }
    peak = std::max(peak, open);
  }
}

// After SIGTERM: sockets are closing and no request is taken; stop once everything has left, or at the
// grace limit.
asio::awaitable<void> drainThenStop(asio::io_context& io, TransportContext& context) {
  asio::steady_timer poll(io);
  const auto deadline = std::chrono::steady_clock::now() + kShutdownGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (context.app.connections.size() == 0 && context.requestsInFlight.load() == 0) break;
    poll.expires_after(std::chrono::milliseconds(25));
    beast::error_code ec;
    co_await poll.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  io.stop();
}

bool isIpAddress(const std::string& host) {
  beast::error_code ec;
  static_cast<void>(asio::ip::make_address(host, ec));
  return !ec;
}

// Binds and listens; the error says why not.
beast::error_code openAcceptor(tcp::acceptor& acceptor, const ListenAddress& address) {
  beast::error_code ec;
  const auto ip = asio::ip::make_address(address.host, ec);
  if (ec) return ec;
  const tcp::endpoint endpoint(ip, address.port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  return ec;
}

std::string describe(const tcp::endpoint& bound) {
  const std::string host =
      bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  return host + ":" + std::to_string(bound.port());
}

}  // namespace

int runServer(AppServices& app, const ListenAddress& address, const RunnerOptions& options) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned ioThreads = options.ioThreads > 0 ? options.ioThreads : std::clamp(cores / 2, 1u, 4u);
  const unsigned passwordThreads = options.passwordThreads > 0 ? options.passwordThreads : std::max(1u, cores / 2);
  const std::size_t descriptors = raiseDescriptorLimit();
  const std::size_t maxConnections =
      options.maxConnections > 0
          ? options.maxConnections
          : (descriptors > 2 * kReservedDescriptors ? descriptors - kReservedDescriptors : descriptors / 2);

  // Pools before the I/O context: it is destroyed first, so no socket outlives the pools it posts to.
  asio::thread_pool workers(options.workerThreads);
  asio::thread_pool passwordWork(passwordThreads);
  ConnectionLimits limits(maxConnections, options.maxConnectionsPerAddress);
  asio::io_context io(static_cast<int>(ioThreads));
  TransportContext context{app, workers, passwordWork, limits};
  context.maxPasswordJobs = static_cast<int>(passwordThreads) * 8;

  std::unique_ptr<asio::ssl::context> tls;
  if (!options.tlsCertFile.empty()) {
    try {
      tls = makeServerTlsContext(options.tlsCertFile, options.tlsKeyFile);
    } catch (const std::exception& e) {
      log::error("tls_refused", {{"detail", e.what()}});
      return 1;
    }
    context.tls = tls.get();
  }
  metrics::serverMetrics().requests.configure(app.pipeline.metricsRows());

  for (const ListenAddress* listen : {&address, options.metrics ? &*options.metrics : nullptr}) {
    if (listen && !isIpAddress(listen->host)) {
      log::error("listen_refused", {{"detail", "not an IP address"}, {"host", listen->host}});
      return 2;
    }
  }
  tcp::acceptor acceptor(io);
  if (const auto ec = openAcceptor(acceptor, address)) {
    log::error("listen_failed",
               {{"address", address.host + ":" + std::to_string(address.port)}, {"detail", ec.message()}});
    return 1;
  }
  tcp::acceptor metricsAcceptor(io);
  if (options.metrics) {
    if (const auto ec = openAcceptor(metricsAcceptor, *options.metrics)) {
      log::error("listen_failed", {{"address", options.metrics->host + ":" + std::to_string(options.metrics->port)},
                                   {"detail", ec.message()}});
      return 1;
    }
    std::printf("murmelo-server metrics on http://%s/metrics\n", describe(metricsAcceptor.local_endpoint()).c_str());
  }
  std::printf("murmelo-server listening on %s://%s\n", tls ? "https" : "http",
              describe(acceptor.local_endpoint()).c_str());
  std::fflush(stdout);

  // Set once, by whichever asks first: a signal (0) or a failed accept loop (1).
  std::atomic<int> exitCode{0};
  const auto shutDown = [&](int code) {
    if (context.stopping.exchange(true)) return;
    exitCode = code;
    beast::error_code ignored;
    acceptor.close(ignored);
    metricsAcceptor.close(ignored);
    app.connections.closeAll(realtime::close_code::kGoingAway, "server shutting down");
    // Should draining fail, stopping at once still ends the process.
    asio::co_spawn(io, drainThenStop(io, context), SpawnCompletion("shutdown", [&io] { io.stop(); }));
  };
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const beast::error_code& signalError, int) {
    if (signalError) return;
    log::info("shutting_down");
    shutDown(0);
  });
  // A server that no longer accepts must not look alive: it shuts down like on SIGTERM and exits 1, so
  // the supervisor starts a fresh one.
  asio::co_spawn(io, acceptLoop(acceptor, io, context), SpawnCompletion("accept loop", [&shutDown] { shutDown(1); }));
  // Only memory returns to the system later; the server goes on.
  asio::co_spawn(io, trimAfterDrops(io, context), SpawnCompletion("heap trimming"));
  // Metrics are a view for the operator; the server goes on without them.
  if (options.metrics) asio::co_spawn(io, serveMetrics(metricsAcceptor, context), SpawnCompletion("metrics listener"));

  std::vector<std::thread> extra;
  for (unsigned i = 1; i < ioThreads; ++i) extra.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& thread : extra) thread.join();
  // Store work that is still queued finishes (it may be a write the client was promised); then the
  // write-ahead log goes into the database file so a copy of the file alone is complete.
  workers.join();
  passwordWork.join();
  try {
    app.store->checkpoint();
  } catch (const std::exception& e) {
    log::error("checkpoint_failed", {{"detail", e.what()}});
  }
  log::info("stopped");
  return exitCode;
}

}  // namespace murmelo
