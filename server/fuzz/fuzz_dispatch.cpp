// libFuzzer target: realtime frames through the dispatcher (before and after a valid auth) and REST
// requests through the whole pipeline, against an in-memory store.
//
// Input: the first byte picks the mode; the rest is
//   mode 0: frames separated by '\n', sent to a fresh unauthenticated socket
//   mode 1: the same, after a valid auth
//   mode 2: "METHOD PATH\n" then the body, sent with the server key and a valid session
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_services.h"
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_store.h"
#include "util/crypto.h"

namespace {

using namespace murmelo;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

class FakeConnection final : public realtime::Connection {
 public:
  explicit FakeConnection(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  void send(std::string frame) override { bytes_ += frame.size(); }
  void sendCoalesced(std::string, std::string frame) override { bytes_ += frame.size(); }
  void close(uint16_t code, std::string) override { lastClose_ = code; }

 private:
  std::string id_;
  std::size_t bytes_ = 0;
  uint16_t lastClose_ = 0;
};

struct Harness {
  std::unique_ptr<AppServices> app;
  std::string token;
  uint64_t connections = 0;

  Harness() {
    crypto::initialise();
    ServerSettings settings;
    settings.serverKey = kKey;
    settings.passwordCost = crypto::PasswordCost::minimal();
    settings.rateLimitScale = 0;
    // One scratch file: the account store and the chat stores keep separate connections to it.
    const std::string database = "/tmp/murmelo-fuzz-" + std::to_string(::getpid()) + ".db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((database + suffix).c_str());
    app = std::make_unique<AppServices>(settings, std::make_unique<SqliteStore>(database),
                                        openSqliteChatStores(database));
    NewUser user;
    user.login = "fuzzer";
    user.nickname = "Фаззер";
    user.passwordHash = *crypto::hashPassword("fuzz-password", settings.passwordCost);
    user.createdAt = 1;
    token = app->sessions.issue(app->accounts.createAccount(user).id);
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

void runFrames(Harness& h, std::string_view data, bool authenticate) {
  auto connection = std::make_shared<FakeConnection>("c" + std::to_string(++h.connections));
  realtime::ConnectionState state;
  if (authenticate) {
    const std::string auth = std::string("{\"type\":\"auth\",\"serverKey\":\"") + kKey + "\",\"sessionToken\":\"" +
                             h.token + "\",\"room\":\"main\"}";
    h.app->dispatcher.onText(connection, state, auth);
  }
  while (!data.empty()) {
    const auto end = data.find('\n');
    h.app->dispatcher.onText(connection, state, data.substr(0, end));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  h.app->dispatcher.onClosed(connection, state, h.app->dispatcher.releaseNow(connection));
}

void runRequest(Harness& h, std::string_view data) {
  const auto lineEnd = data.find('\n');
  const std::string_view line = data.substr(0, lineEnd);
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return;
  http::ApiRequest request;
  request.method = std::string(line.substr(0, space));
  const std::string_view target = line.substr(space + 1);
  // Signing out would end the one session every later input relies on.
  if (target.find("logout") != std::string_view::npos) return;
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  request.body = lineEnd == std::string_view::npos ? std::string() : std::string(data.substr(lineEnd + 1));
  request.serverKey = kKey;
  request.authorization = "Bearer " + h.token;
  request.origin = "murmelo://app";
  request.hasOrigin = true;
  request.remoteAddress = "127.0.0.1";
  const http::ApiResponse response = h.app->pipeline.handle(request);
  if (response.status < 100 || response.status > 599) __builtin_trap();
  if (response.status == 500) __builtin_trap();  // an unhandled fault inside a handler
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  Harness& h = harness();
  const std::string_view data(reinterpret_cast<const char*>(bytes + 1), size - 1);
  switch (bytes[0] % 3) {
    case 0: runFrames(h, data, false); break;
    case 1: runFrames(h, data, true); break;
    default: runRequest(h, data); break;
  }
  return 0;
}
