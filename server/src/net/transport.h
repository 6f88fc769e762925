// Internal to the transport: the shared pieces of the HTTP and WebSocket sessions.
#pragma once
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace murmelo {
struct AppServices;
}

namespace murmelo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

struct TransportContext {
  AppServices& app;
  asio::thread_pool& workers;  // handlers run here: password hashing must not stall the sockets
};

asio::awaitable<void> serveHttp(tcp::socket socket, TransportContext& context);
void startWebSocket(beast::tcp_stream stream, bhttp::request<bhttp::string_body> request, TransportContext& context);

}  // namespace murmelo::net
