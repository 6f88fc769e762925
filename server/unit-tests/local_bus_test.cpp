#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "realtime/local_bus.h"

using namespace murmelo::realtime;

namespace {

class RecordingConnection final : public Connection {
 public:
  explicit RecordingConnection(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  void send(std::string frame) override { frames.push_back(std::move(frame)); }
  void close(uint16_t code, std::string) override { closeCodes.push_back(code); }
  std::vector<std::string> frames;
  std::vector<uint16_t> closeCodes;

 private:
  std::string id_;
};

std::shared_ptr<RecordingConnection> socket(const std::string& id) { return std::make_shared<RecordingConnection>(id); }

}  // namespace

TEST(LocalBus, PresenceTransitionsAndFanOut) {
  LocalBus bus(5);
  auto a1 = socket("a1");
  auto a2 = socket("a2");
  auto b1 = socket("b1");
  EXPECT_TRUE(bus.attach(a1, 1, 10).firstForUser);
  EXPECT_FALSE(bus.attach(a2, 1, 11).firstForUser);  // second device: no new presence
  EXPECT_TRUE(bus.attach(b1, 2, 20).firstForUser);

  bus.sendToUser(1, "hello");
  EXPECT_EQ(a1->frames, std::vector<std::string>{"hello"});
  EXPECT_EQ(a2->frames, std::vector<std::string>{"hello"});
  EXPECT_TRUE(b1->frames.empty());

  int64_t user = 0;
  EXPECT_FALSE(bus.detach("a1", user));
  EXPECT_EQ(user, 1);
  EXPECT_TRUE(bus.isOnline(1));
  EXPECT_TRUE(bus.detach("a2", user));  // last socket: offline
  EXPECT_FALSE(bus.isOnline(1));
  EXPECT_FALSE(bus.detach("a2", user));  // unknown by now
}

TEST(LocalBus, SameSessionReplacesOlderSocketAndLimitsHold) {
  LocalBus bus(2);
  auto old = socket("old");
  auto fresh = socket("fresh");
  bus.attach(old, 1, 10);
  const AttachResult r = bus.attach(fresh, 1, 10);
  EXPECT_TRUE(r.admitted);
  EXPECT_FALSE(r.firstForUser);
  EXPECT_EQ(old->closeCodes, std::vector<uint16_t>{close_code::kReplaced});
  bus.sendToUser(1, "x");
  EXPECT_TRUE(old->frames.empty());  // a socket being closed gets nothing more

  bus.attach(socket("second"), 1, 11);
  EXPECT_FALSE(bus.attach(socket("third"), 1, 12).admitted);  // two live sockets already

  int64_t user = 0;
  EXPECT_FALSE(bus.detach("old", user));  // the replaced socket leaving does not take the user offline
  EXPECT_TRUE(bus.isOnline(1));
}

TEST(LocalBus, ClosingSendsTheFinalFrameFirst) {
  LocalBus bus(5);
  auto a = socket("a");
  auto b = socket("b");
  bus.attach(a, 1, 10);
  bus.attach(b, 1, 11);
  bus.closeSessions({11}, close_code::kSessionRefused);
  EXPECT_TRUE(a->closeCodes.empty());
  EXPECT_EQ(b->closeCodes, std::vector<uint16_t>{close_code::kSessionRefused});

  bus.closeUser(1, close_code::kSessionRefused, "revoked");
  EXPECT_EQ(a->frames, std::vector<std::string>{"revoked"});
  EXPECT_EQ(a->closeCodes, std::vector<uint16_t>{close_code::kSessionRefused});
  EXPECT_TRUE(b->frames.empty());  // already closing
  EXPECT_FALSE(bus.isOnline(1));
}
