// Internal to the transport: the shared pieces of the HTTP and WebSocket sessions.
#pragma once
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "net/connection_limits.h"
#include "net/reply_budget.h"

namespace murmelo {
struct AppServices;
}

namespace murmelo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Counts one job in `counter` for as long as it lives: every exit of the job, exceptions included, gives
// its place back.
class CountedJob {
 public:
  explicit CountedJob(std::atomic<int>& counter) : counter_(counter) { ++counter_; }
  ~CountedJob() { --counter_; }
  CountedJob(const CountedJob&) = delete;
  CountedJob& operator=(const CountedJob&) = delete;

 private:
  std::atomic<int>& counter_;
};

struct TransportContext {
  AppServices& app;
  asio::thread_pool& workers;       // route handlers and realtime store work: never the I/O threads
  asio::thread_pool& passwordWork;  // routes that hash passwords, so they cannot starve the others
  ConnectionLimits& limits;
  int maxPasswordJobs = 16;  // queued or running; beyond that such routes answer 503 at once
  std::atomic<int> passwordJobs{0};
  std::atomic<int> requestsInFlight{0};
  // Large replies held per client address and per user while written: 32 MiB each (a few history pages
  // with pictures).
  ReplyBudget replies{32 * 1024 * 1024, 256 * 1024};
  std::atomic<bool> stopping{false};  // shutting down: finish what runs, take nothing new
  asio::ssl::context* tls = nullptr;  // set: every connection speaks TLS
};

// One accepted connection, plain or TLS as the context says.
asio::awaitable<void> serveConnection(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot,
                                      TransportContext& context);
void startWebSocket(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request,
                    std::shared_ptr<ConnectionSlot> slot, TransportContext& context, std::string address);
void startWebSocket(TlsStream stream, bhttp::request<bhttp::string_body> request, std::shared_ptr<ConnectionSlot> slot,
                    TransportContext& context, std::string address);

}  // namespace murmelo::net
