/*
 * These tests drive the shortcut commands end to end. A fake key watcher stands in for the
 * desktop, and GlobalShortcuts takes ownership of it. The command table from
 * globalShortcutCommands handles registration. Keys sent through the fake reach the listener that
 * GlobalShortcuts handed to start(), and the resulting shortcutEvent signals are recorded as
 * "shortcut:state" strings. The tests check three things: the watcher starts once, on the first
 * registration; it stops when the last shortcut goes; and a refused registration starts nothing
 * and registers nothing.
 */
#include "shortcuts/global_shortcuts.h"
#include "commands/global_shortcut_commands.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <map>
#include <vector>

namespace murmelo {
namespace {

// Stands in for the desktop: the test presses keys through it.
class FakeKeyWatcher final : public KeyWatcher {
 public:
  // A non-empty failure makes every start() return that text as its error, which simulates a
  // desktop where keys cannot be watched.
  explicit FakeKeyWatcher(QString failure = {}) : failure_(std::move(failure)) {}
  // Every call is counted, failing ones included, so the tests can check that refusals never
  // reached the watcher.
  QString start(KeyListener listener) override {
    ++starts;
    // On failure the listener is not kept, so watching() stays false.
    if (!failure_.isEmpty()) return failure_;
    listener_ = std::move(listener);
    return {};
  }
  void stop() override { listener_ = nullptr; }
  // Keys reach GlobalShortcuts only while a listener is held, so presses after stop() are dropped.
  void key(const PhysicalKey& key, bool down) {
    if (listener_) listener_(key, down);
  }
  bool watching() const { return bool(listener_); }
  int starts = 0;

 private:
  QString failure_;
  KeyListener listener_;
};

// A modifier key carries its modifier bit and no name, while F8 carries a name and no modifier
// bit.
const PhysicalKey kCtrl{37, kControl, {}};
const PhysicalKey kF8{74, 0, QStringLiteral("F8")};

struct Facility {
  explicit Facility(QString failure = {}) {
    // The raw pointer stays valid only as long as `shortcuts` owns the watcher.
    auto owned = std::make_unique<FakeKeyWatcher>(std::move(failure));
    watcher = owned.get();
    shortcuts = std::make_unique<GlobalShortcuts>(std::move(owned));
    QObject::connect(shortcuts.get(), &GlobalShortcuts::shortcutEvent,
                     [this](const QString& s, const QString& state) { heard.push_back(s + ":" + state); });
    // Commands are keyed by name so run() can find them, and at() throws for a name that is not in
    // the table.
    for (HostCommand& command : globalShortcutCommands(*shortcuts)) commands.emplace(command.name, std::move(command));
  }
  CommandOutcome run(const char* command, const QString& shortcut) {
    // The only argument is the "shortcut" key. The second member of the request is left empty.
    return commands.at(QString::fromLatin1(command)).run({QJsonObject{{"shortcut", shortcut}}, {}});
  }
  // A press is a key-down followed at once by a key-up.
  void press(const PhysicalKey& key) {
    watcher->key(key, true);
    watcher->key(key, false);
  }

  FakeKeyWatcher* watcher = nullptr;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  std::map<QString, HostCommand> commands;
  std::vector<QString> heard;
};

TEST(GlobalShortcutCommands, RegisteredShortcutsAreHeardUntilUnregistered) {
  Facility f;
  EXPECT_FALSE(f.watcher->watching()) << "nothing is observed before a shortcut is registered";
  EXPECT_TRUE(f.run("register_global_shortcut", "F8").ok);
  EXPECT_TRUE(f.run("register_global_shortcut", "F8").ok) << "registering again is harmless";
  EXPECT_TRUE(f.run("register_global_shortcut", "Control+F8").ok);
  // Three registrations, including a duplicate, started the watcher exactly once.
  EXPECT_EQ(f.watcher->starts, 1);
  EXPECT_EQ(f.run("is_global_shortcut_registered", "F8").value, QJsonValue(true));

  f.press(kF8);
  // With Control held, the second F8 matches Control+F8 and not plain F8, so only the Control+F8
  // events follow.
  f.watcher->key(kCtrl, true);
  f.press(kF8);
  f.watcher->key(kCtrl, false);
  EXPECT_EQ(f.heard, (std::vector<QString>{"F8:Pressed", "F8:Released", "Control+F8:Pressed", "Control+F8:Released"}));

  EXPECT_TRUE(f.run("unregister_global_shortcut", "F8").ok);
  EXPECT_TRUE(f.run("unregister_global_shortcut", "F8").ok) << "unregistering twice is harmless";
  EXPECT_EQ(f.run("is_global_shortcut_registered", "F8").value, QJsonValue(false));
  // F8 is gone but Control+F8 remains, so the watcher must keep running.
  EXPECT_TRUE(f.watcher->watching());
  EXPECT_TRUE(f.run("unregister_global_shortcut", "Control+F8").ok);
  EXPECT_FALSE(f.watcher->watching()) << "the last shortcut gone, keys are no longer observed";
  f.press(kF8);
  // Once the watcher is stopped the press never arrives, so the count stays at the four earlier
  // events.
  EXPECT_EQ(f.heard.size(), 4u);
}

TEST(GlobalShortcutCommands, RefusalsNameTheReasonAndRegisterNothing) {
  Facility f;
  const CommandOutcome unknown = f.run("register_global_shortcut", "Control+CapsLock");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, QStringLiteral("Эту клавишу нельзя назначить глобально: CapsLock"));
  EXPECT_EQ(f.run("register_global_shortcut", "").error, QStringLiteral("Пустое сочетание клавиш"));
  // Shortcuts that cannot be parsed or mapped are refused before the watcher is ever started.
  EXPECT_EQ(f.watcher->starts, 0);

  // The watcher's own start error is passed through unchanged as the command error.
  Facility wayland(QStringLiteral("Глобальные клавиши доступны только в сеансе X11"));
  const CommandOutcome refused = wayland.run("register_global_shortcut", "F8");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, QStringLiteral("Глобальные клавиши доступны только в сеансе X11"));
  // A failed start leaves the shortcut unregistered.
  EXPECT_EQ(wayland.run("is_global_shortcut_registered", "F8").value, QJsonValue(false));
}

TEST(GlobalShortcutCommands, UnregisterAllStopsObservingAndAHeldKeyIsNotReportedLater) {
  Facility f;
  ASSERT_TRUE(f.run("register_global_shortcut", "F8").ok);
  f.watcher->key(kF8, true);
  // F8 is held down when unregisterAll runs. Re-registering afterwards does not bring back that
  // held state, so the later release reports nothing.
  f.shortcuts->unregisterAll();
  EXPECT_FALSE(f.watcher->watching());
  EXPECT_EQ(f.run("is_global_shortcut_registered", "F8").value, QJsonValue(false));
  ASSERT_TRUE(f.run("register_global_shortcut", "F8").ok);
  f.watcher->key(kF8, false);
  EXPECT_EQ(f.heard, (std::vector<QString>{"F8:Pressed"}));
}

}  // namespace
}  // namespace murmelo
