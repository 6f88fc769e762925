/*
 * Fetches a reply body from one configured endpoint on a thread of its own and hands it to a
 * callback. `fetch` spawns a coroutine on `io_`, and `limited` races `follow` against a timer set
 * to the same deadline the sockets use. `follow` calls `exchange` once per hop. `exchange`
 * resolves and filters addresses, connects over plain TCP or TLS, and lets `roundTrip` send one
 * GET and read a size-limited reply. Only a 200 gives a body; a same-origin redirect starts
 * another hop, and anything else, an exception or the deadline gives nothing.
 */
#include "net/https_title_source.h"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <thread>

#include "net/outbound_address.h"
#include "util/log.h"

namespace murmelo {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr auto kWholeRequest = std::chrono::seconds(3);
constexpr std::uint64_t kMaxReplyBytes = 64 * 1024;
constexpr std::uint32_t kMaxHeaderBytes = 16 * 1024;
// The loop runs hops 0 to 3, so there are at most four requests: the first plus three redirects.
constexpr int kMaxRedirects = 3;

using Deadline = std::chrono::steady_clock::time_point;

// Filled by `roundTrip`; `location` stays empty when the reply has no Location header.
struct Reply {
  unsigned status = 0;
  std::string location;
  std::string body;
};

class HttpsTitleSource final : public TitleSource {
 public:
  explicit HttpsTitleSource(link_preview::Endpoint endpoint)
      : endpoint_(std::move(endpoint)), work_(asio::make_work_guard(io_)), tls_(ssl::context::tls_client) {
    tls_.set_default_verify_paths();
    tls_.set_verify_mode(ssl::verify_peer);
    // Started last, once `tls_` is configured, because coroutines on this thread use it.
    thread_ = std::thread([this] { io_.run(); });
  }

  // Releasing the guard and stopping the context lets `run()` return so the join can finish.
  ~HttpsTitleSource() override {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  // `done` runs on the lookup thread, not on the caller's thread.
  void fetch(std::string target, Done done) override {
    asio::co_spawn(io_, limited(std::move(target)),
                   [done = std::move(done)](std::exception_ptr failure, std::optional<std::string> body) {
                     // Any exception is turned into an empty result, so the caller never sees one.
                     // Examples are a resolve or connect error, a socket expiry, a reply over the
                     // parser limits, or a failed certificate check.
                     done(failure ? std::nullopt : std::move(body));
                   });
  }

 private:
  // The whole lookup, redirects included, against one deadline: the timer also covers name resolution,
  // and each socket operation carries the deadline itself.
  asio::awaitable<std::optional<std::string>> limited(std::string target) {
    // Every hop and every socket expiry uses this one absolute time point, so time spent on
    // earlier hops counts against later ones.
    const Deadline deadline = std::chrono::steady_clock::now() + kWholeRequest;
    asio::steady_timer timer(io_, deadline);
    auto outcome = co_await (follow(std::move(target), deadline) || timer.async_wait(asio::use_awaitable));
    // Index 1 means the timer finished first; the `||` operator cancels the other branch.
    if (outcome.index() == 1) co_return std::nullopt;
    co_return std::get<0>(std::move(outcome));
  }

  asio::awaitable<std::optional<std::string>> follow(std::string target, Deadline deadline) {
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
      const std::optional<Reply> reply = co_await exchange(target, deadline);
      if (!reply) co_return std::nullopt;
      // Only 200 yields a body; any other 2xx fails the redirect test below and ends the lookup.
      if (reply->status == 200) co_return reply->body;
      // For example, 301 or 307 is followed, while 304 and 404 end the lookup.
      const bool redirect = reply->status >= 300 && reply->status < 400 && reply->status != 304;
      const auto next = redirect ? link_preview::sameOriginTarget(endpoint_, reply->location) : std::nullopt;
      if (!next) co_return std::nullopt;
      target = *next;
    }
    co_return std::nullopt;
  }

  // The addresses the host resolves to that the endpoint may be reached at; empty when there are none.
  asio::awaitable<std::vector<tcp::endpoint>> resolve() {
    // Runs again on every hop, because `exchange` calls it for each request.
    tcp::resolver resolver(io_);
    const auto results =
        co_await resolver.async_resolve(endpoint_.host, std::to_string(endpoint_.port), asio::use_awaitable);
    std::vector<tcp::endpoint> allowed;
    for (const auto& entry : results) {
      const auto address = entry.endpoint().address();
      if (endpoint_.tls ? isPublicAddress(address) : address.is_loopback()) allowed.push_back(entry.endpoint());
    }
    if (allowed.empty()) {
      log::info("link_preview_unreachable",
                {{"host", endpoint_.host}, {"detail", "resolves to no address it may be fetched from"}});
    }
    co_return allowed;
  }

  bhttp::request<bhttp::empty_body> requestFor(const std::string& target) const {
    // 11 is HTTP/1.1.
    bhttp::request<bhttp::empty_body> request{bhttp::verb::get, target, 11};
    const bool defaultPort = endpoint_.port == (endpoint_.tls ? 443 : 80);
    const std::string host =
        endpoint_.host.find(':') != std::string::npos ? "[" + endpoint_.host + "]" : endpoint_.host;
    // An IPv6 literal is bracketed and a non-default port is appended. Host "::1" on port 8080
    // without TLS gives "[::1]:8080", while a name on 443 with TLS gives just the name.
    request.set(bhttp::field::host, defaultPort ? host : host + ":" + std::to_string(endpoint_.port));
    request.set(bhttp::field::user_agent, "murmelo-server");
    request.set(bhttp::field::accept, "application/json");
    // Each `exchange` opens a fresh stream, so the connection is never reused.
    request.keep_alive(false);
    return request;
  }

  template <typename Stream>
  asio::awaitable<std::optional<Reply>> roundTrip(Stream& stream, const std::string& target, Deadline deadline) {
    const auto request = requestFor(target);
    // Set to the absolute deadline again before each operation, so a later step can never push it
    // past the whole-request limit.
    beast::get_lowest_layer(stream).expires_at(deadline);
    co_await bhttp::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // Exceeding either limit makes `async_read` throw, which ends the lookup empty.
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxReplyBytes);
    beast::get_lowest_layer(stream).expires_at(deadline);
    co_await bhttp::async_read(stream, buffer, parser, asio::use_awaitable);
    const auto& response = parser.get();
    Reply reply;
    reply.status = response.result_int();
    if (const auto it = response.find(bhttp::field::location); it != response.end()) reply.location = it->value();
    reply.body = response.body();
    co_return reply;
  }

  asio::awaitable<std::optional<Reply>> exchange(const std::string& target, Deadline deadline) {
    const auto addresses = co_await resolve();
    // With no allowed address the lookup ends without connecting.
    if (addresses.empty()) co_return std::nullopt;
    if (!endpoint_.tls) {
      beast::tcp_stream stream(io_);
      stream.expires_at(deadline);
      // `async_connect` tries the addresses in order until one connects.
      co_await stream.async_connect(addresses, asio::use_awaitable);
      co_return co_await roundTrip(stream, target, deadline);
    }
    beast::ssl_stream<beast::tcp_stream> stream(io_, tls_);
    // The name the certificate must carry, also sent for virtual hosting (SNI), which takes no addresses.
    boost::system::error_code notAnAddress;
    asio::ip::make_address(endpoint_.host, notAnAddress);
    // A failed parse means the host is a name, so SNI is set only then; failing to set it ends the
    // lookup.
    if (notAnAddress && !SSL_set_tlsext_host_name(stream.native_handle(), endpoint_.host.c_str())) {
      co_return std::nullopt;
    }
    // Together with `verify_peer` from the constructor, the handshake fails unless the certificate
    // chain verifies and names this host.
    stream.set_verify_callback(ssl::host_name_verification(endpoint_.host));
    beast::get_lowest_layer(stream).expires_at(deadline);
    co_await beast::get_lowest_layer(stream).async_connect(addresses, asio::use_awaitable);
    beast::get_lowest_layer(stream).expires_at(deadline);
    co_await stream.async_handshake(ssl::stream_base::client, asio::use_awaitable);
    co_return co_await roundTrip(stream, target, deadline);
  }

  const link_preview::Endpoint endpoint_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  ssl::context tls_;
  std::thread thread_;
};

}  // namespace

// Copies the endpoint into the new source, which starts its thread immediately.
std::unique_ptr<TitleSource> makeHttpsTitleSource(const link_preview::Endpoint& endpoint) {
  return std::make_unique<HttpsTitleSource>(endpoint);
}

}  // namespace murmelo
