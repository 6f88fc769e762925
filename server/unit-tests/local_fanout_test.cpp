#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "realtime/connection_registry.h"
#include "realtime/local_fanout.h"

using namespace murmelo;
using namespace murmelo::realtime;

namespace {

class RecordingConnection final : public Connection {
 public:
  explicit RecordingConnection(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  void send(std::string frame) override { frames.push_back(std::move(frame)); }
  void sendCoalesced(std::string key, std::string frame) override { coalesced.push_back(key + ":" + frame); }
  void close(uint16_t code, std::string) override { closeCodes.push_back(code); }
  std::vector<std::string> frames;
  std::vector<std::string> coalesced;
  std::vector<uint16_t> closeCodes;

 private:
  std::string id_;
};

struct Fixture {
  explicit Fixture(std::size_t cap) : fanOut(registry, cap) {}
  std::shared_ptr<RecordingConnection> socket(const std::string& id) {
    auto connection = std::make_shared<RecordingConnection>(id);
    registry.add(connection);
    return connection;
  }
  ConnectionRegistry registry;
  LocalFanOut fanOut;
};

}  // namespace

TEST(LocalFanOut, PresenceTransitionsAndFanOut) {
  Fixture f(5);
  auto a1 = f.socket("a1");
  auto a2 = f.socket("a2");
  auto b1 = f.socket("b1");
  EXPECT_TRUE(f.fanOut.admit(1, 10, "a1").firstForUser);
  EXPECT_FALSE(f.fanOut.admit(1, 11, "a2").firstForUser);  // second device: no new presence
  EXPECT_TRUE(f.fanOut.admit(2, 20, "b1").firstForUser);

  f.fanOut.sendToUser(1, "hello");
  EXPECT_EQ(a1->frames, std::vector<std::string>{"hello"});
  EXPECT_EQ(a2->frames, std::vector<std::string>{"hello"});
  EXPECT_TRUE(b1->frames.empty());
  f.fanOut.sendCoalesced({1, 2, 3}, "presence", "p");
  EXPECT_EQ(a1->coalesced, std::vector<std::string>{"presence:p"});
  EXPECT_EQ(b1->coalesced, std::vector<std::string>{"presence:p"});
  EXPECT_EQ(f.fanOut.onlineAmong({1, 2, 3}), (std::unordered_set<int64_t>{1, 2}));

  Release released = f.fanOut.release("a1");
  EXPECT_EQ(released.userId, 1);
  EXPECT_FALSE(released.lastForUser);
  EXPECT_TRUE(f.fanOut.isOnline(1));
  EXPECT_TRUE(f.fanOut.release("a2").lastForUser);  // last socket: offline
  EXPECT_FALSE(f.fanOut.isOnline(1));
  EXPECT_EQ(f.fanOut.release("a2").userId, 0);  // unknown by now
}

TEST(LocalFanOut, SameSessionReplacesOlderSocketAndCapHolds) {
  Fixture f(2);
  auto old = f.socket("old");
  auto fresh = f.socket("fresh");
  ASSERT_TRUE(f.fanOut.admit(1, 10, "old").admitted);
  const Admission r = f.fanOut.admit(1, 10, "fresh");
  EXPECT_TRUE(r.admitted);
  EXPECT_FALSE(r.firstForUser);
  EXPECT_EQ(old->closeCodes, std::vector<uint16_t>{close_code::kReplaced});
  f.fanOut.sendToUser(1, "x");
  EXPECT_TRUE(old->frames.empty());  // a socket being closed gets nothing more

  f.socket("second");
  ASSERT_TRUE(f.fanOut.admit(1, 11, "second").admitted);
  f.socket("third");
  EXPECT_FALSE(f.fanOut.admit(1, 12, "third").admitted);  // two live sockets already
  EXPECT_TRUE(fresh->closeCodes.empty());                 // a refused newcomer closes nobody

  EXPECT_FALSE(f.fanOut.release("old").lastForUser);  // the replaced socket leaving does not take the user offline
  EXPECT_TRUE(f.fanOut.isOnline(1));
  EXPECT_TRUE(f.fanOut.release("third").userId == 0);  // never admitted
}

TEST(LocalFanOut, ClosingSendsTheFinalFrameFirst) {
  Fixture f(5);
  auto a = f.socket("a");
  auto b = f.socket("b");
  ASSERT_TRUE(f.fanOut.admit(1, 10, "a").admitted);
  ASSERT_TRUE(f.fanOut.admit(1, 11, "b").admitted);
  f.fanOut.closeSessions({11});
  EXPECT_TRUE(a->closeCodes.empty());
  EXPECT_EQ(b->closeCodes, std::vector<uint16_t>{close_code::kSessionRefused});

  f.fanOut.closeUser(1, "revoked");
  EXPECT_EQ(a->frames, std::vector<std::string>{"revoked"});
  EXPECT_EQ(a->closeCodes, std::vector<uint16_t>{close_code::kSessionRefused});
  EXPECT_TRUE(b->frames.empty());  // already closing
  EXPECT_FALSE(f.fanOut.isOnline(1));
}

TEST(ConnectionRegistry, AttributesAndCloseListeners) {
  ConnectionRegistry registry;
  std::vector<std::string> closed;
  registry.onClose([&](const std::string& id) { closed.push_back(id); });
  auto a = std::make_shared<RecordingConnection>("a");
  registry.add(a);
  registry.setAttribute("a", "voice", "7");
  registry.setAttribute("ghost", "voice", "1");  // unknown connections keep nothing
  EXPECT_EQ(registry.attribute("a", "voice"), "7");
  EXPECT_EQ(registry.attribute("ghost", "voice"), std::nullopt);
  EXPECT_TRUE(registry.sendTo("a", "one"));
  EXPECT_FALSE(registry.sendTo("ghost", "one"));
  EXPECT_EQ(a->frames, std::vector<std::string>{"one"});

  registry.remove("a");
  registry.remove("a");  // listeners hear of each connection once
  EXPECT_EQ(closed, std::vector<std::string>{"a"});
  EXPECT_EQ(registry.attribute("a", "voice"), std::nullopt);
  EXPECT_EQ(registry.size(), 0u);
}
