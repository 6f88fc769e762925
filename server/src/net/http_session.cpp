// One HTTP connection: reads requests, runs /api handlers on the worker pool, hands /ws upgrades over.
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/websocket.hpp>

#include "app/app_services.h"
#include "http/api_types.h"
#include "http/client_address.h"
#include "net/transport.h"
#include "util/server_metrics.h"
#include "util/text.h"

namespace murmelo::net {
namespace {

constexpr std::size_t kHeaderLimit = 16 * 1024;
// Upper bound while reading the header; the route's own limit is applied right after.
constexpr std::uint64_t kLargestBody = 16 * 1024 * 1024;
constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
// A client that never answers our close_notify does not hold its connection slot for long.
constexpr auto kTlsShutdownTimeout = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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
  if (const auto it = in.find(bhttp::field::host); it != in.end()) out.host = std::string(it->value());
  if (const auto it = in.find(bhttp::field::if_none_match); it != in.end()) {
    out.ifNoneMatch = std::string(it->value());
  }
  if (const auto it = in.find("X-Server-Key"); it != in.end()) out.serverKey = std::string(it->value());
  if (const auto it = in.find(bhttp::field::authorization); it != in.end()) {
    out.authorization = std::string(it->value());
  }
  return out;
}

// A request body framed any other way than one "chunked" coding or one Content-Length cannot be read
// safely: a proxy in front might frame it differently and take the rest for the next request.
bool hasAmbiguousFraming(const bhttp::request_parser<bhttp::string_body>& parser) {
  const auto& header = parser.get();
  const auto codings = header.count(bhttp::field::transfer_encoding);
  if (codings == 0) return false;
  if (codings > 1 || header.count(bhttp::field::content_length) > 0) return true;
  return !text::equalsIgnoreAsciiCase(text::trim(header[bhttp::field::transfer_encoding]), "chunked");
}

// A header the parser refused for its content, as opposed to a connection that ended or timed out.
bool isMalformedHeader(const beast::error_code& ec) {
  if (!ec || ec.category() != bhttp::make_error_code(bhttp::error::bad_method).category()) return false;
  return ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message && ec != bhttp::error::need_more;
}

// Counts a request from its header until its reply is written, so shutdown can wait for it.
// Takes the reply: a large body is held once, not twice, while it is written.
bhttp::response<bhttp::string_body> toBeastResponse(http::ApiResponse in, unsigned version, bool keepAlive) {
  bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(in.status), version};
  out.set(bhttp::field::server, "murmelo-server");
  for (const auto& [name, value] : in.headers) out.insert(name, value);
  out.body() = std::move(in.body);
  out.keep_alive(keepAlive);
  out.prepare_payload();
  return out;
}

// A plain function rather than a capturing lambda: GCC 12 mishandles captures of coroutine lambdas.
// Checked when the handler is about to run, not when the request arrived: a burst of requests whose
// replies nobody reads is refused once the first of them hold the address's budget, before the rest are
// built. Status 0 stands for that refusal.
asio::awaitable<http::ApiResponse> handleOnWorker(TransportContext& context, http::ApiRequest request) {
  if (context.replies.spent(request.remoteAddress)) {
    co_return http::ApiResponse{.status = 0, .body = {}, .headers = {}, .userId = 0};
  }
  co_return context.app.pipeline.handle(request);
}

// The same on the password pool, counting how long the job waited there for a thread.
asio::awaitable<http::ApiResponse> hashOnWorker(TransportContext& context, http::ApiRequest request,
                                                Clock::time_point queued) {
  metrics::serverMetrics().passwordWaitSeconds.observe(secondsSince(queued));
  co_return co_await handleOnWorker(context, std::move(request));
}

asio::awaitable<http::Admission> admitOnWorker(AppServices& app, http::ApiRequest request) {
  co_return app.pipeline.admit(request);
}

// Runs the request on the pool its route needs. Password hashing has its own small pool and a bounded
// queue: when it is full the caller hears so at once instead of waiting behind everyone else. A route that
// hashes only sometimes is admitted on a general worker first, so refusals and requests without a password
// never queue behind hashing.
asio::awaitable<http::ApiResponse> handle(TransportContext& context, http::ApiRequest request) {
  const http::PasswordPool pool = context.app.pipeline.passwordPoolFor(request.method, request.path);
  bool hashes = pool == http::PasswordPool::Always;
  if (pool == http::PasswordPool::Decide) {
    http::Admission admission =
        co_await asio::co_spawn(context.workers, admitOnWorker(context.app, request), asio::use_awaitable);
    if (admission.refusal) co_return std::move(*admission.refusal);
    hashes = admission.hashes;
  }
  if (!hashes) {
    co_return co_await asio::co_spawn(context.workers, handleOnWorker(context, std::move(request)),
                                      asio::use_awaitable);
  }
  CountedJob job(context.passwordJobs);
  if (context.passwordJobs.load() > context.maxPasswordJobs) {
    metrics::serverMetrics().passwordRefused.fetch_add(1, std::memory_order_relaxed);
    http::ApiResponse busy =
        context.app.pipeline.errorResponse(request, 503, "Сервер перегружен, попробуй через несколько секунд");
    busy.headers.emplace_back("Retry-After", "5");
    co_return busy;
  }
  co_return co_await asio::co_spawn(context.passwordWork, hashOnWorker(context, std::move(request), Clock::now()),
                                    asio::use_awaitable);
}

// A reply finished elsewhere (an outbound lookup): the connection waits for it on its own executor, with
// no worker held.
asio::awaitable<http::ApiResponse> awaitLater(http::LaterResponse later) {
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(http::ApiResponse)>(
      [](auto handler, http::LaterResponse start) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        start([shared](http::ApiResponse response) {
          const auto executor = asio::get_associated_executor(*shared);
          asio::post(executor, [shared, response = std::move(response)]() mutable { (*shared)(std::move(response)); });
        });
      },
      asio::use_awaitable, std::move(later));
}

// After refusing an upload, keep reading (and dropping) what the client still sends for a while.
// Closing at once would reset the connection and the client would never see the reply.
template <class Stream>
asio::awaitable<void> drainAndClose(Stream& stream) {
  constexpr std::size_t kMaxDrained = 64 * 1024 * 1024;
  beast::error_code ec;
  auto& tcpStream = beast::get_lowest_layer(stream);
  tcpStream.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::vector<char> scratch(64 * 1024);
  std::size_t drained = 0;
  while (!ec && drained < kMaxDrained) {
    tcpStream.expires_after(std::chrono::seconds(5));
    drained += co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
  }
  tcpStream.socket().close(ec);
}

// The end of a connection the server closes: TLS says so first (close_notify), so the client can tell
// the end from a cut.
asio::awaitable<void> finishConnection(beast::tcp_stream& stream) {
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  co_return;
}

asio::awaitable<void> finishConnection(TlsStream& stream) {
  beast::error_code ec;
  beast::get_lowest_layer(stream).expires_after(kTlsShutdownTimeout);
  co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
  beast::get_lowest_layer(stream).socket().close(ec);
}

// Reads requests until the connection ends; the same over plain TCP and over TLS.
template <class Stream>
asio::awaitable<void> serveRequests(Stream& stream, beast::flat_buffer& buffer, std::string peer,
                                    std::shared_ptr<ConnectionSlot> slot, TransportContext& context) {
  beast::error_code ec;
  const auto& trusted = context.app.settings.trustedProxies;
  auto& tcpStream = beast::get_lowest_layer(stream);
  auto token = asio::redirect_error(asio::use_awaitable, ec);

  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kLargestBody);
    tcpStream.expires_after(kReadTimeout);
    co_await bhttp::async_read_header(stream, buffer, parser, token);
    if (isMalformedHeader(ec)) {
      // Conflicting or broken framing headers: refuse and close, reading nothing after them.
      bhttp::response<bhttp::string_body> refusal{bhttp::status::bad_request, 11};
      refusal.set(bhttp::field::server, "murmelo-server");
      refusal.set(bhttp::field::content_type, "application/json; charset=utf-8");
      refusal.body() = R"({"detail":"Некорректный запрос"})";
      refusal.keep_alive(false);
      refusal.prepare_payload();
      co_await bhttp::async_write(stream, refusal, token);
      break;
    }
    if (ec) break;

    CountedJob counted(context.requestsInFlight);
    const auto started = Clock::now();
    const auto& header = parser.get();
    const std::string_view target = header.target();
    const std::string_view path = target.substr(0, target.find('?'));
    std::string remote = peer;
    if (const auto it = header.find("X-Forwarded-For"); it != header.end()) {
      remote = http::clientAddress(peer, it->value(), trusted);
    }
    const http::ApiRequest headOnly = toApiRequest(header, remote);
    if (hasAmbiguousFraming(parser)) {
      auto reply = context.app.pipeline.errorResponse(headOnly, 400, "Некорректный запрос");
      auto out = toBeastResponse(reply, header.version(), false);
      co_await bhttp::async_write(stream, out, token);
      break;
    }
    if (context.stopping) {
      auto reply = context.app.pipeline.errorResponse(headOnly, 503, "Сервер перезапускается, попробуй через минуту");
      auto out = toBeastResponse(reply, header.version(), false);
      co_await bhttp::async_write(stream, out, token);
      break;
    }
    if (beast::websocket::is_upgrade(header) && path == "/ws") {
      tcpStream.expires_never();
      startWebSocket(std::move(stream), parser.release(), std::move(slot), context, remote);
      co_return;
    }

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
    const unsigned version = parser.get().version();
    // A client that leaves its replies unread cannot pile them up in the server.
    http::ApiResponse reply = co_await handle(context, std::move(request));
    if (reply.later) reply = co_await awaitLater(std::move(reply.later));
    const bool refused = reply.status == 0;
    HeldReply held(context.replies, remote, reply.userId, refused ? 0 : reply.body.size());
    if (refused || !held.held()) {
      reply = context.app.pipeline.errorResponse(headOnly, 503, "Сервер перегружен, попробуй через несколько секунд");
      reply.headers.emplace_back("Retry-After", "5");
    }
    // A request that was running when shutdown began still gets its reply, then the connection ends.
    const bool keepAlive = parser.get().keep_alive() && !context.stopping;
    auto out = toBeastResponse(std::move(reply), version, keepAlive);
    tcpStream.expires_after(kReadTimeout);
    co_await bhttp::async_write(stream, out, token);
    const std::size_t row = context.app.pipeline.metricsRow(headOnly.method, headOnly.path);
    metrics::serverMetrics().requests.record(row, out.result_int(), secondsSince(started));
    if (ec || !keepAlive) break;
  }
  co_await finishConnection(stream);
}

// Answers a client that spoke plain HTTP to the TLS port in words it can read, then closes.
asio::awaitable<void> refusePlainHttp(beast::tcp_stream& stream) {
  bhttp::response<bhttp::string_body> refusal{bhttp::status::bad_request, 11};
  refusal.set(bhttp::field::server, "murmelo-server");
  refusal.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  refusal.body() = "This port speaks HTTPS only.\n";
  refusal.keep_alive(false);
  refusal.prepare_payload();
  beast::error_code ec;
  stream.expires_after(kReadTimeout);
  co_await bhttp::async_write(stream, refusal, asio::redirect_error(asio::use_awaitable, ec));
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> serveTls(beast::tcp_stream tcpStream, std::string peer, std::shared_ptr<ConnectionSlot> slot,
                               TransportContext& context) {
  beast::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  beast::flat_buffer buffer;
  tcpStream.expires_after(kHandshakeTimeout);
  const bool looksLikeTls = co_await beast::async_detect_ssl(tcpStream, buffer, token);
  if (ec) co_return;
  if (!looksLikeTls) co_return co_await refusePlainHttp(tcpStream);
  TlsStream stream(std::move(tcpStream), *context.tls);
  beast::get_lowest_layer(stream).expires_after(kHandshakeTimeout);
  // The bytes read while detecting are the start of the handshake.
  const std::size_t used = co_await stream.async_handshake(asio::ssl::stream_base::server, buffer.data(), token);
  if (ec) {
    metrics::serverMetrics().tlsHandshakeFailures.fetch_add(1, std::memory_order_relaxed);
    co_return;
  }
  buffer.consume(used);
  co_await serveRequests(stream, buffer, std::move(peer), std::move(slot), context);
}

}  // namespace

asio::awaitable<void> serveConnection(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot,
                                      TransportContext& context) {
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  std::string peer = ec ? std::string("unknown") : endpoint.address().to_string();
  beast::tcp_stream stream(std::move(socket));
  if (context.tls) co_return co_await serveTls(std::move(stream), std::move(peer), std::move(slot), context);
  beast::flat_buffer buffer;
  co_await serveRequests(stream, buffer, std::move(peer), std::move(slot), context);
}

}  // namespace murmelo::net
