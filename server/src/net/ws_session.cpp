// One realtime socket: a reader that hands frames, in arrival order, to the dispatcher on a per-socket
// strand of the worker pool (store work never runs on an I/O thread), and a writer that drains an outgoing
// queue (frames and the final close) so that pushes from any thread keep their order.
#include <boost/beast/websocket.hpp>

#include <deque>
#include <functional>

#include "app/app_services.h"
#include "net/transport.h"
#include "realtime/connection.h"
#include "realtime/dispatcher.h"
#include "realtime/push_coalescer.h"
#include "util/crypto.h"
#include "util/log.h"
#include "util/server_metrics.h"
#include "util/spawn_completion.h"

namespace murmelo::net {
namespace {

namespace websocket = beast::websocket;

// Frames handed to the store side but not finished yet; beyond this the reader waits (backpressure).
constexpr int kMaxFramesInFlight = 32;
// Bytes queued for a client that reads slower than it is sent to. Above a message with its picture and
// avatar; beyond it the socket is closed (kTooSlow) and the client reconnects and reloads.
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// One frame, or the close, that a client has not taken in this time ends the connection.
constexpr auto kWriteDeadline = std::chrono::seconds(15);

// Stream: beast::tcp_stream, or TlsStream when the port speaks TLS.
template <class Stream>
class WsSession final : public realtime::Connection, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  WsSession(Stream stream, std::shared_ptr<ConnectionSlot> slot, TransportContext& context, std::string address)
      : ws_(std::move(stream)),
        slot_(std::move(slot)),
        context_(context),
        id_(crypto::newConnectionId()),
        storeStrand_(asio::make_strand(context.workers)),
        wake_(ws_.get_executor()),
        authTimer_(ws_.get_executor()),
        coalesceTimer_(ws_.get_executor()),
        drained_(ws_.get_executor()),
        writeDeadline_(ws_.get_executor()) {
    state_.address = std::move(address);
  }

  const std::string& id() const override { return id_; }

  void send(std::string frame) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), frame = std::move(frame)]() mutable {
      self->enqueue(Outgoing{false, 0, std::move(frame), {}});
    });
  }

  void sendCoalesced(std::string key, std::string frame) override {
    asio::post(ws_.get_executor(),
               [self = this->shared_from_this(), key = std::move(key), frame = std::move(frame)]() mutable {
                 if (self->closeQueued_ || self->finished_) return;
                 if (auto now = self->coalescer_.offer(key, std::move(frame), realtime::PushCoalescer::Clock::now())) {
                   self->enqueue(Outgoing{false, 0, std::move(*now), std::move(key)});
                 }
                 self->armCoalesceTimer();
               });
  }

  void close(uint16_t code, std::string reason) override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)]() mutable {
      self->enqueue(Outgoing{true, code, std::move(reason), {}});
    });
  }

  void start(bhttp::request<bhttp::string_body> request) {
    asio::co_spawn(ws_.get_executor(), run(std::move(request)), SpawnCompletion("realtime socket"));
  }

 private:
  struct Outgoing {
    bool isClose;
    uint16_t code;
    std::string text;         // frame, or the close reason
    std::string coalesceKey;  // a reload push: a newer one replaces it while it waits
  };

  // Runs on every exit of the socket's run loop, exceptions included: the socket leaves the registry, and
  // the dispatcher releases its cap slot and presence after every frame handed over before.
  class CloseGuard {
   public:
    explicit CloseGuard(WsSession& session) : session_(session) {}
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;
    ~CloseGuard() { session_.finish(); }

   private:
    WsSession& session_;
  };

  void finish() noexcept {
    finished_ = true;
    wake_.cancel();
    authTimer_.cancel();
    coalesceTimer_.cancel();
    drained_.cancel();
    writeDeadline_.cancel();
    try {
      context_.app.connections.remove(id_);
      auto self = this->shared_from_this();
      const Release early = context_.app.dispatcher.releaseNow(self);
      asio::post(storeStrand_, [self, early] { self->context_.app.dispatcher.onClosed(self, self->state_, early); });
    } catch (const std::exception& e) {
      log::error("realtime_cleanup_failed", {{"detail", e.what()}});
    }
  }

  void enqueue(Outgoing item) {
    if (closeQueued_ || finished_) return;
    if (!item.isClose) {
      if (!item.coalesceKey.empty() && replaceQueued(item)) return;
      if (queuedBytes_ > 0 && queuedBytes_ + item.text.size() > kMaxQueuedBytes) return fallBehind();
      queuedBytes_ += item.text.size();
    }
    closeQueued_ = item.isClose;
    queue_.push_back(std::move(item));
    wake_.cancel();
  }

  // A reload push still waiting for the writer only needs its latest copy.
  bool replaceQueued(Outgoing& item) {
    for (Outgoing& queued : queue_) {
      if (queued.isClose || queued.coalesceKey != item.coalesceKey) continue;
      queuedBytes_ = queuedBytes_ - queued.text.size() + item.text.size();
      queued.text = std::move(item.text);
      return true;
    }
    return false;
  }

  // The client takes less than it is sent: what waits is dropped, and the close tells it to reconnect
  // and reload. The write deadline ends the connection if it does not even take the close.
  void fallBehind() {
    queue_.clear();
    queuedBytes_ = 0;
    enqueue(Outgoing{true, realtime::close_code::kTooSlow, "too slow", {}});
  }

  // Starts the clock on one write: a client that stops reading cannot hold the socket and its queue.
  void armWriteDeadline() {
    writeDeadline_.expires_after(kWriteDeadline);
    writeDeadline_.async_wait([self = this->shared_from_this()](const beast::error_code& ec) {
      if (ec) return;  // the write finished in time
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

  void armCoalesceTimer() {
    const auto next = coalescer_.nextWake();
    if (!next || (coalesceArmedFor_ && *coalesceArmedFor_ <= *next)) return;
    coalesceArmedFor_ = next;
    coalesceTimer_.expires_at(*next);
    coalesceTimer_.async_wait([self = this->shared_from_this()](const beast::error_code& ec) {
      if (ec || self->finished_) return;  // re-armed or closed
      self->coalesceArmedFor_.reset();
      for (auto& [key, frame] : self->coalescer_.due(realtime::PushCoalescer::Clock::now())) {
        self->enqueue(Outgoing{false, 0, std::move(frame), std::move(key)});
      }
      self->armCoalesceTimer();
    });
  }

  // One frame away from the socket's own executor: however its work ends (or if it never runs), the
  // socket hears it is done, so the reader never waits for it for ever.
  class FrameAway {
   public:
    explicit FrameAway(std::shared_ptr<WsSession> self) : self_(std::move(self)) { ++self_->inFlight_; }
    [[nodiscard]] const std::shared_ptr<WsSession>& session() const { return self_; }
    ~FrameAway() {
      asio::post(self_->ws_.get_executor(), [self = self_] {
        --self->inFlight_;
        self->drained_.cancel();
      });
    }
    FrameAway(const FrameAway&) = delete;
    FrameAway& operator=(const FrameAway&) = delete;

   private:
    std::shared_ptr<WsSession> self_;
  };

  // Hands one step to the dispatcher on this socket's store strand, keeping arrival order.
  void onStoreStrand(std::function<void(WsSession&)> step) {
    asio::post(storeStrand_, [away = std::make_shared<FrameAway>(this->shared_from_this()), step = std::move(step)] {
      step(*away->session());
    });
  }

  asio::awaitable<void> run(bhttp::request<bhttp::string_body> request) {
    auto self = this->shared_from_this();
    const ServerSettings& settings = context_.app.settings;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    // Beast pings a silent peer at half this time and drops it after the rest.
    timeouts.idle_timeout = std::chrono::seconds(settings.wsIdleTimeoutSeconds);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    // The upgrade reply names this server only, not the library behind it.
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(bhttp::field::server, "murmelo-server"); }));
    ws_.read_message_max(settings.wsMaxFrameBytes);
    ws_.auto_fragment(false);

    beast::error_code ec;
    co_await ws_.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;

    context_.app.connections.add(self);
    CloseGuard guard(*this);
    // Without its writer or its deadline the socket would linger half alive: closing it ends the reader,
    // and the close guard then releases everything the connection holds.
    asio::co_spawn(ws_.get_executor(), writeLoop(), SpawnCompletion("realtime writer", closeSocket()));
    asio::co_spawn(ws_.get_executor(), authDeadline(), SpawnCompletion("realtime auth deadline", closeSocket()));
    co_await readLoop();
  }

  asio::awaitable<void> readLoop() {
    auto self = this->shared_from_this();
    beast::error_code ec;
    auto token = asio::redirect_error(asio::use_awaitable, ec);
    realtime::Dispatcher& dispatcher = context_.app.dispatcher;
    for (;;) {
      beast::flat_buffer buffer;
      co_await ws_.async_read(buffer, token);
      if (ec) co_return;
      if (ws_.got_binary()) {
        onStoreStrand([](WsSession& s) { s.context_.app.dispatcher.onBinary(s.shared_from_this(), s.state_); });
        continue;
      }
      std::string text = beast::buffers_to_string(buffer.data());
      // Nothing is waiting on the store strand, so the state is this thread's to read.
      if (inFlight_ == 0 && dispatcher.answersInline(self, state_, text)) continue;
      if (dispatcher.hashesPasswords(text)) {
        co_await onPasswordPool(std::move(text));
        continue;
      }
      co_await drainedTo(kMaxFramesInFlight - 1);
      onStoreStrand([text = std::move(text)](WsSession& s) {
        s.context_.app.dispatcher.onText(s.shared_from_this(), s.state_, text);
      });
    }
  }

  // Waits until at most `count` frames are still with the store side.
  asio::awaitable<void> drainedTo(int count) {
    beast::error_code ec;
    while (inFlight_ > count && !finished_) {
      drained_.expires_at(asio::steady_timer::time_point::max());
      co_await drained_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  // A frame that checks a password runs on the password pool once every earlier frame is done, and the
  // next one waits for it: the socket's state stays in one hand and its frames keep their order.
  asio::awaitable<void> onPasswordPool(std::string text) {
    co_await drainedTo(0);
    auto job = std::make_shared<CountedJob>(context_.passwordJobs);
    if (context_.passwordJobs.load() > context_.maxPasswordJobs) {
      metrics::serverMetrics().passwordRefused.fetch_add(1, std::memory_order_relaxed);
      context_.app.dispatcher.refuseBusy(this->shared_from_this());
      co_return;
    }
    asio::post(context_.passwordWork,
               [job = std::move(job), away = std::make_shared<FrameAway>(this->shared_from_this()),
                text = std::move(text), queued = std::chrono::steady_clock::now()] {
                 const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - queued;
                 metrics::serverMetrics().passwordWaitSeconds.observe(waited.count());
                 const auto& self = away->session();
                 self->context_.app.dispatcher.onText(self, self->state_, text);
               });
    co_await drainedTo(0);
  }

  std::function<void()> closeSocket() {
    return [self = this->shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    };
  }

  asio::awaitable<void> writeLoop() {
    auto self = this->shared_from_this();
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
      armWriteDeadline();
      if (item.isClose) {
        websocket::close_reason reason(static_cast<websocket::close_code>(item.code), item.text);
        co_await ws_.async_close(reason, token);
        writeDeadline_.cancel();
        co_return;
      }
      // Counted until written: the frame being sent still takes memory.
      ws_.text(true);
      co_await ws_.async_write(asio::buffer(item.text), token);
      writeDeadline_.cancel();
      queuedBytes_ -= std::min(queuedBytes_, item.text.size());
      if (ec) co_return;
      metrics::serverMetrics().framesSent.fetch_add(1, std::memory_order_relaxed);
    }
  }

  asio::awaitable<void> authDeadline() {
    auto self = this->shared_from_this();
    beast::error_code ec;
    authTimer_.expires_after(std::chrono::seconds(context_.app.settings.wsAuthTimeoutSeconds));
    co_await authTimer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec || finished_) co_return;
    onStoreStrand([](WsSession& s) { s.context_.app.dispatcher.onAuthDeadline(s.shared_from_this(), s.state_); });
  }

  websocket::stream<Stream> ws_;
  std::shared_ptr<ConnectionSlot> slot_;
  TransportContext& context_;
  std::string id_;
  asio::strand<asio::thread_pool::executor_type> storeStrand_;
  asio::steady_timer wake_;
  asio::steady_timer authTimer_;
  asio::steady_timer coalesceTimer_;
  asio::steady_timer drained_;
  asio::steady_timer writeDeadline_;
  std::deque<Outgoing> queue_;
  std::size_t queuedBytes_ = 0;  // frames queued or being written
  realtime::PushCoalescer coalescer_;
  std::optional<realtime::PushCoalescer::Clock::time_point> coalesceArmedFor_;
  int inFlight_ = 0;
  bool closeQueued_ = false;
  bool finished_ = false;
  realtime::ConnectionState state_;  // touched on the store strand, or here while nothing is in flight
};

}  // namespace

void startWebSocket(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request,
                    std::shared_ptr<ConnectionSlot> slot, TransportContext& context, std::string address) {
  std::make_shared<WsSession<beast::tcp_stream>>(std::move(stream), std::move(slot), context, std::move(address))
      ->start(std::move(request));
}

void startWebSocket(TlsStream stream, bhttp::request<bhttp::string_body> request, std::shared_ptr<ConnectionSlot> slot,
                    TransportContext& context, std::string address) {
  std::make_shared<WsSession<TlsStream>>(std::move(stream), std::move(slot), context, std::move(address))
      ->start(std::move(request));
}

}  // namespace murmelo::net
