// One HTTP connection: reads requests, runs /api handlers on the worker pool, hands /ws upgrades over.
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/websocket.hpp>

#include "app/app_services.h"
#include "http/api_types.h"
#include "net/transport.h"

namespace murmelo::net {
namespace {

constexpr std::size_t kHeaderLimit = 16 * 1024;
// Upper bound while reading the header; the route's own limit is applied right after.
constexpr std::uint64_t kLargestBody = 16 * 1024 * 1024;
constexpr auto kReadTimeout = std::chrono::seconds(30);

http::ApiRequest toApiRequest(const bhttp::request<bhttp::string_body>& in, const std::string& remote) {
  http::ApiRequest out;
  out.method = std::string(in.method_string());
  const std::string_view target = in.target();
  const auto question = target.find('?');
  out.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));
  out.body = in.body();
  out.remoteAddress = remote;
  if (const auto it = in.find(bhttp::field::origin); it != in.end()) {
    out.origin = std::string(it->value());
    out.hasOrigin = true;
  }
  if (const auto it = in.find("X-Server-Key"); it != in.end()) out.serverKey = std::string(it->value());
  if (const auto it = in.find(bhttp::field::authorization); it != in.end()) {
    out.authorization = std::string(it->value());
  }
  return out;
}

bhttp::response<bhttp::string_body> toBeastResponse(const http::ApiResponse& in, unsigned version, bool keepAlive) {
  bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(in.status), version};
  out.set(bhttp::field::server, "murmelo-server");
  for (const auto& [name, value] : in.headers) out.insert(name, value);
  out.body() = in.body;
  out.keep_alive(keepAlive);
  out.prepare_payload();
  return out;
}

// A plain function rather than a capturing lambda: GCC 12 mishandles captures of coroutine lambdas.
asio::awaitable<http::ApiResponse> handleOnWorker(AppServices& app, http::ApiRequest request) {
  co_return app.pipeline.handle(request);
}

// After refusing an upload, keep reading (and dropping) what the client still sends for a while.
// Closing at once would reset the connection and the client would never see the reply.
asio::awaitable<void> drainAndClose(beast::tcp_stream& stream) {
  constexpr std::size_t kMaxDrained = 64 * 1024 * 1024;
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::vector<char> scratch(64 * 1024);
  std::size_t drained = 0;
  while (!ec && drained < kMaxDrained) {
    stream.expires_after(std::chrono::seconds(5));
    drained += co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
  }
  stream.socket().close(ec);
}

}  // namespace

asio::awaitable<void> serveHttp(tcp::socket socket, TransportContext& context) {
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  const std::string remote = ec ? std::string("unknown") : endpoint.address().to_string();
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  auto token = asio::redirect_error(asio::use_awaitable, ec);

  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kLargestBody);
    stream.expires_after(kReadTimeout);
    co_await bhttp::async_read_header(stream, buffer, parser, token);
    if (ec) break;

    const auto& header = parser.get();
    const std::string_view target = header.target();
    const std::string_view path = target.substr(0, target.find('?'));
    if (beast::websocket::is_upgrade(header) && path == "/ws") {
      stream.expires_never();
      startWebSocket(std::move(stream), parser.release(), context);
      co_return;
    }

    const http::ApiRequest headOnly = toApiRequest(header, remote);
    const std::size_t limit = context.app.pipeline.bodyLimitFor(headOnly.method, headOnly.path);
    const auto declared = parser.content_length();
    bool tooLarge = declared && *declared > limit;
    if (!tooLarge) {
      parser.body_limit(limit);
      co_await bhttp::async_read(stream, buffer, parser, token);
      tooLarge = ec == bhttp::error::body_limit;
      if (ec && !tooLarge) break;
    }
    if (tooLarge) {
      // The rest of the body is not read, so the connection cannot be reused.
      auto reply = context.app.pipeline.errorResponse(headOnly, 413, "Слишком большой запрос");
      auto out = toBeastResponse(reply, header.version(), false);
      co_await bhttp::async_write(stream, out, token);
      if (!ec) co_await drainAndClose(stream);
      co_return;
    }

    http::ApiRequest request = toApiRequest(parser.get(), remote);
    const bool keepAlive = parser.get().keep_alive();
    const unsigned version = parser.get().version();
    http::ApiResponse reply =
        co_await asio::co_spawn(context.workers, handleOnWorker(context.app, std::move(request)), asio::use_awaitable);
    auto out = toBeastResponse(reply, version, keepAlive);
    stream.expires_after(kReadTimeout);
    co_await bhttp::async_write(stream, out, token);
    if (ec || !keepAlive) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace murmelo::net
