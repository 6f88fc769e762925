// One realtime socket: a reader that feeds the dispatcher in arrival order, and a writer that drains
// an outgoing queue (frames and the final close) so that pushes from any thread keep their order.
#include <boost/beast/websocket.hpp>

#include <deque>

#include "app/app_services.h"
#include "net/transport.h"
#include "realtime/connection.h"
#include "realtime/dispatcher.h"
#include "util/crypto.h"

namespace murmelo::net {
namespace {

namespace websocket = beast::websocket;

class WsSession final : public realtime::Connection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(beast::tcp_stream stream, TransportContext& context)
      : ws_(std::move(stream)),
        context_(context),
        id_(crypto::newConnectionId()),
        wake_(ws_.get_executor()),
        authTimer_(ws_.get_executor()) {}

  const std::string& id() const override { return id_; }

  void send(std::string frame) override {
    asio::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
      self->enqueue(Outgoing{false, 0, std::move(frame)});
    });
  }

  void close(uint16_t code, std::string reason) override {
    asio::post(ws_.get_executor(), [self = shared_from_this(), code, reason = std::move(reason)]() mutable {
      self->enqueue(Outgoing{true, code, std::move(reason)});
    });
  }

  void start(bhttp::request<bhttp::string_body> request) {
    asio::co_spawn(ws_.get_executor(), run(std::move(request)), asio::detached);
  }

 private:
  struct Outgoing {
    bool isClose;
    uint16_t code;
    std::string text;  // frame, or the close reason
  };

  void enqueue(Outgoing item) {
    if (closeQueued_ || finished_) return;
    closeQueued_ = item.isClose;
    queue_.push_back(std::move(item));
    wake_.cancel();
  }

  asio::awaitable<void> run(bhttp::request<bhttp::string_body> request) {
    auto self = shared_from_this();
    const ServerSettings& settings = context_.app.settings;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    // Beast pings a silent peer at half this time and drops it after the rest.
    timeouts.idle_timeout = std::chrono::seconds(settings.wsIdleTimeoutSeconds);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(settings.wsMaxFrameBytes);
    ws_.auto_fragment(false);

    beast::error_code ec;
    co_await ws_.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;

    asio::co_spawn(ws_.get_executor(), writeLoop(), asio::detached);
    asio::co_spawn(ws_.get_executor(), authDeadline(), asio::detached);
    co_await readLoop();

    finished_ = true;
    wake_.cancel();
    authTimer_.cancel();
    context_.app.dispatcher.onClosed(self, state_);
  }

  asio::awaitable<void> readLoop() {
    auto self = shared_from_this();
    beast::error_code ec;
    for (;;) {
      beast::flat_buffer buffer;
      co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      if (ws_.got_binary()) {
        context_.app.dispatcher.onBinary(self, state_);
      } else {
        const auto data = buffer.data();
        context_.app.dispatcher.onText(self, state_,
                                       std::string_view(static_cast<const char*>(data.data()), data.size()));
      }
    }
  }

  asio::awaitable<void> writeLoop() {
    auto self = shared_from_this();
    beast::error_code ec;
    auto token = asio::redirect_error(asio::use_awaitable, ec);
    while (!finished_) {
      if (queue_.empty()) {
        wake_.expires_at(asio::steady_timer::time_point::max());
        co_await wake_.async_wait(token);
        continue;
      }
      Outgoing item = std::move(queue_.front());
      queue_.pop_front();
      if (item.isClose) {
        websocket::close_reason reason(static_cast<websocket::close_code>(item.code), item.text);
        co_await ws_.async_close(reason, token);
        co_return;
      }
      ws_.text(true);
      co_await ws_.async_write(asio::buffer(item.text), token);
      if (ec) co_return;
    }
  }

  asio::awaitable<void> authDeadline() {
    auto self = shared_from_this();
    beast::error_code ec;
    authTimer_.expires_after(std::chrono::seconds(context_.app.settings.wsAuthTimeoutSeconds));
    co_await authTimer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (!ec && !finished_) context_.app.dispatcher.onAuthDeadline(self, state_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  TransportContext& context_;
  std::string id_;
  asio::steady_timer wake_;
  asio::steady_timer authTimer_;
  std::deque<Outgoing> queue_;
  bool closeQueued_ = false;
  bool finished_ = false;
  realtime::ConnectionState state_;
};

}  // namespace

void startWebSocket(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request, TransportContext& context) {
  std::make_shared<WsSession>(std::move(stream), context)->start(std::move(request));
}

}  // namespace murmelo::net
