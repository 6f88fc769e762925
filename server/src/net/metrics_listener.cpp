/*
 * Serves the metrics endpoint on a separate acceptor. `serveMetrics` accepts in a loop and caps
 * how many scrapes run at once by the use count of a shared counter. Each connection is spawned as
 * `serveScrape`, which reads one request under a time limit, builds the reply with `replyTo`,
 * writes it and half-closes. `replyTo` takes its gauges from the shared `TransportContext`.
 */
#include "net/metrics_listener.h"

#include "app/app_services.h"
#include "util/server_metrics.h"
#include "util/spawn_completion.h"

namespace murmelo::net {
namespace {

// Set once before the read, so the read and the write together share these 10 s.
constexpr auto kTimeout = std::chrono::seconds(10);
// Scrapers are few; more than this at once is a mistake or an attack, and waits for the next accept.
constexpr int kMaxScrapes = 8;

bhttp::response<bhttp::string_body> replyTo(const bhttp::request<bhttp::string_body>& request,
                                            TransportContext& context) {
  bhttp::response<bhttp::string_body> out{bhttp::status::ok, request.version()};
  out.set(bhttp::field::server, "murmelo-server");
  out.keep_alive(false);
  const std::string_view target = request.target();
  // The query is ignored: "/metrics?x=1" is served, while "/metricsx" gets 404.
  if (target.substr(0, target.find('?')) != "/metrics") {
    out.result(bhttp::status::not_found);
    out.set(bhttp::field::content_type, "text/plain; charset=utf-8");
    out.body() = "Only /metrics is served here.\n";
  } else if (request.method() != bhttp::verb::get && request.method() != bhttp::verb::head) {
    out.result(bhttp::status::method_not_allowed);
    out.set(bhttp::field::allow, "GET, HEAD");
  } else {
    out.set(bhttp::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
    out.set(bhttp::field::cache_control, "no-store");
    const metrics::Gauges gauges{.openConnections = context.limits.open(),
                                 .realtimeSockets = context.app.connections.size(),
                                 .passwordJobs = context.passwordJobs.load()};
    // For HEAD the headers are sent but the exposition is never built.
    if (request.method() == bhttp::verb::get) out.body() = metrics::exposition(metrics::serverMetrics(), gauges);
  }
  // Sets Content-Length from whatever body was chosen above.
  out.prepare_payload();
  return out;
}

asio::awaitable<void> serveScrape(tcp::socket socket, TransportContext& context, std::shared_ptr<int> scrapes) {
  CountedJob counted(context.requestsInFlight);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::error_code ec;
  // Errors land in `ec` instead of throwing, so a failed read skips the write and the socket is
  // still shut down.
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  bhttp::request_parser<bhttp::string_body> parser;
  // A request larger than these limits fails the read and gets no reply.
  parser.header_limit(8 * 1024);
  parser.body_limit(8 * 1024);
  stream.expires_after(kTimeout);
  co_await bhttp::async_read(stream, buffer, parser, token);
  if (!ec) {
    auto out = replyTo(parser.get(), context);
    co_await bhttp::async_write(stream, out, token);
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

asio::awaitable<void> serveMetrics(tcp::acceptor& acceptor, TransportContext& context) {
  // Counts scrapes running now; each holds a copy until it ends.
  auto scrapes = std::make_shared<int>(0);
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // `operation_aborted` comes from the acceptor being closed at shutdown; any other error just
      // retries the accept.
      if (ec == asio::error::operation_aborted || context.stopping) co_return;
      continue;
    }
    // The loop holds one copy, and each running scrape holds another, so the count is 1 plus the
    // scrapes running. With 8 running the count is 9, which exceeds `kMaxScrapes`, so the socket
    // is closed; at most 8 run at once.
    if (scrapes.use_count() > kMaxScrapes) {
      socket.close(ec);
      continue;
    }
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, serveScrape(std::move(socket), context, scrapes), SpawnCompletion("metrics scrape"));
  }
}

}  // namespace murmelo::net
