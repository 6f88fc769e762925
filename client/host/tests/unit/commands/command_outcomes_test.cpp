// The four commands over fake platform facilities: what reaches the platform
// and what the page gets back.

#include "bridge/command_dispatcher.h"
#include "commands/message_notification_command.h"
#include "commands/platform_commands.h"
#include "platform/desktop_notifier_linux.h"
#include "platform/sound_settings_opener_linux.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <map>
#include <optional>

namespace murmelo {
namespace {

// Records every address that reaches the opener and returns result as it stands: nullopt is
// success, and a number is a failure code that the command puts into its error text.
struct FakeLinks : LinkOpener {
  std::optional<int> result;
  QStringList opened;
  std::optional<int> openLink(const QString& address) override {
    opened << address;
    return result;
  }
};

// Counts calls and returns result by the same convention as FakeLinks.
struct FakeSoundSettings : SoundSettingsOpener {
  std::optional<int> result;
  int calls = 0;
  std::optional<int> openSoundSettings() override {
    ++calls;
    return result;
  }
};

// Empty failure text means success; any other text is passed back as the command's error.
struct FakeNotifier : DesktopNotifier {
  QString failure;
  std::vector<std::pair<QString, QString>> shown;
  QString notify(const QString& title, const QString& body) override {
    shown.emplace_back(title, body);
    return failure;
  }
};

// Keeps each sound instead of playing it, so the test can inspect the buffers afterwards.
struct FakePlayer : SoundPlayer {
  std::vector<std::unique_ptr<PlayableSound>> played;
  void playDetached(std::unique_ptr<PlayableSound> sound) override { played.push_back(std::move(sound)); }
};

class PlatformCommands : public ::testing::Test {
 protected:
  // The four fakes are handed to platformCommands, and the commands it returns are keyed by name.
  // The name is copied before the command is moved into the map.
  PlatformCommands() {
    for (auto& command : platformCommands({links, soundSettings, notifier, player})) {
      const QString name = command.name;
      commands.emplace(name, std::move(command));
    }
  }

  // Calls the command body directly with no channels, skipping the dispatcher's argument checks
  // and threading, so the args must already fit.
  CommandOutcome run(const QString& name, const QJsonObject& args = {}) {
    return commands.at(name).run(CommandContext{args, {}});
  }

  std::shared_ptr<FakeLinks> links = std::make_shared<FakeLinks>();
  std::shared_ptr<FakeSoundSettings> soundSettings = std::make_shared<FakeSoundSettings>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  std::map<QString, HostCommand> commands;
};

// Exactly four commands, with their declared arguments. runsOnPool is true only for the
// notification.
TEST_F(PlatformCommands, DeclareTheCatalogueArguments) {
  ASSERT_EQ(commands.size(), 4u);
  auto argsOf = [&](const char* name) {
    std::vector<std::pair<QString, ArgType>> out;
    for (const auto& a : commands.at(name).args) out.emplace_back(a.name, a.type);
    return out;
  };
  using V = std::vector<std::pair<QString, ArgType>>;
  EXPECT_EQ(argsOf("open_external_url"), (V{{"url", ArgType::String}}));
  EXPECT_EQ(argsOf("open_windows_communications"), V{});
  EXPECT_EQ(argsOf("show_message_notification"), (V{{"title", ArgType::String}, {"body", ArgType::String}}));
  EXPECT_EQ(argsOf("play_notification_sound"),
            (V{{"kind", ArgType::String}, {"soundSet", ArgType::String}, {"volume", ArgType::Number}}));
  // Only the notification waits on another process (the bus service) and so leaves the event loop.
  for (const auto& [name, command] : commands)
    EXPECT_EQ(command.runsOnPool, name == "show_message_notification") << name.toStdString();
}

// Surrounding whitespace is trimmed; the rest, including inner spaces and shell characters, is
// passed through untouched. The scheme check is case-sensitive, so an upper-case scheme is refused
// like ftp, mailto and empty text.
TEST_F(PlatformCommands, OpenExternalUrlPassesOnlyTheTrimmedHttpAddress) {
  auto ok = run("open_external_url", {{"url", "  https://example.org/a b?q=1&x=$(id)  "}});
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.value.isNull());
  EXPECT_EQ(links->opened, QStringList{"https://example.org/a b?q=1&x=$(id)"});

  for (const char* refused : {"HTTPS://example.org", "ftp://x", "mailto:a@b", "", "   "}) {
    auto outcome = run("open_external_url", {{"url", refused}});
    EXPECT_FALSE(outcome.ok) << refused;
    EXPECT_EQ(outcome.error, "Разрешены только http/https ссылки") << refused;
  }
  EXPECT_EQ(links->opened.size(), 1) << "refused addresses never reach the opener";
}

TEST_F(PlatformCommands, OpenerFailuresCarryTheirCode) {
  links->result = 2;
  auto outcome = run("open_external_url", {{"url", "http://"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "Windows не смог открыть ссылку (ShellExecuteW: 2)");

  links->result = 0;  // the shell's "out of memory" is a failure too
  EXPECT_EQ(run("open_external_url", {{"url", "http://"}}).error, "Windows не смог открыть ссылку (ShellExecuteW: 0)");

  EXPECT_TRUE(run("open_windows_communications").ok);
  soundSettings->result = 5;
  auto failed = run("open_windows_communications");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "Windows не смог открыть вкладку «Связь» (ShellExecuteW: 5)");
  // Both the successful call and the failing one reached the opener.
  EXPECT_EQ(soundSettings->calls, 2);
}

// Trimming covers newlines, tabs and the ideographic space U+3000. A body that trims to nothing is
// sent as an empty string. Refused titles never reach the notifier, and a notifier failure text is
// returned verbatim.
TEST_F(PlatformCommands, NotificationTitleAndBodyAreTrimmedAndTheTitleRequired) {
  EXPECT_TRUE(run("show_message_notification", {{"title", "  Анна \n"}, {"body", "\t привет  "}}).ok);
  EXPECT_TRUE(run("show_message_notification", {{"title", "Анна"}, {"body", "   "}}).ok) << "empty body is fine";
  ASSERT_EQ(notifier->shown.size(), 2u);
  EXPECT_EQ(notifier->shown[0], std::make_pair(QString("Анна"), QString("привет")));
  EXPECT_EQ(notifier->shown[1], std::make_pair(QString("Анна"), QString()));

  for (const QString& empty : {QString(""), QString("   "), QString(QChar(0x3000)) + "\n"}) {
    auto outcome = run("show_message_notification", {{"title", empty}, {"body", "text"}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Пустой заголовок уведомления");
  }
  EXPECT_EQ(notifier->shown.size(), 2u);

  notifier->failure = "org.freedesktop.DBus.Error.ServiceUnknown";
  auto failed = run("show_message_notification", {{"title", "A"}, {"body", "B"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "org.freedesktop.DBus.Error.ServiceUnknown");
}

// Each request gets its own copy of the sound file; the data pointers differ. Halving the volume
// halves the sample peak to within 1. An unknown kind, including a case-mismatched one, plays
// nothing yet still succeeds.
TEST_F(PlatformCommands, EachSoundRequestGetsItsOwnScaledBuffer) {
  EXPECT_TRUE(run("play_notification_sound", {{"kind", "message"}, {"soundSet", "crystal"}, {"volume", 1.0}}).ok);
  EXPECT_TRUE(run("play_notification_sound", {{"kind", "message"}, {"soundSet", "crystal"}, {"volume", 0.5}}).ok);
  EXPECT_TRUE(run("play_notification_sound", {{"kind", "Message"}, {"soundSet", "crystal"}, {"volume", 1.0}}).ok);
  ASSERT_EQ(player->played.size(), 2u) << "an unknown kind plays nothing and still succeeds";
  const auto& loud = *player->played[0];
  const auto& quiet = *player->played[1];
  ASSERT_EQ(loud.file.size(), 37086u);
  ASSERT_EQ(quiet.file.size(), 37086u);
  EXPECT_NE(loud.file.data(), quiet.file.data());
  int loudPeak = 0, quietPeak = 0;
  // Reads signed 16-bit little-endian samples from byte 44 to the end and tracks the largest
  // magnitude in each buffer.
  for (std::size_t i = 44; i + 1 < loud.file.size(); i += 2) {
    loudPeak = std::max(loudPeak, std::abs(int(std::int16_t(loud.file[i] | loud.file[i + 1] << 8))));
    quietPeak = std::max(quietPeak, std::abs(int(std::int16_t(quiet.file[i] | quiet.file[i + 1] << 8))));
  }
  EXPECT_NEAR(quietPeak, loudPeak / 2.0, 1.0);
}

// The notification service may hang for seconds; the bridge must go on serving
// the page (and the windows their events) meanwhile.
TEST(NotificationCommand, TalksToTheServiceOffTheEventLoopThread) {
  // This test builds its own QCoreApplication with a fixed argv, because the dispatcher replies
  // through the event loop.
  int argc = 1;
  char name[] = "command-tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  // Records the thread notify ran on. The field is atomic because a pool thread writes it and the
  // main thread reads it.
  struct ThreadRecordingNotifier : DesktopNotifier {
    std::atomic<QThread*> thread = nullptr;
    QString notify(const QString&, const QString&) override {
      thread = QThread::currentThread();
      return {};
    }
  };
  auto notifier = std::make_shared<ThreadRecordingNotifier>();
  CommandDispatcher dispatcher;
  dispatcher.registerCommand(showMessageNotificationCommand(notifier));
  std::optional<bool> replied;
  // Dispatched with no channel sinks. The reply callback stores the outcome, which the loop below
  // waits for.
  dispatcher.dispatch("show_message_notification", R"({"title":"Анна","body":"привет"})", {},
                      [&](bool ok, const QString&) { replied = ok; });
  QElapsedTimer waited;
  waited.start();
  while (!replied && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(replied.has_value());
  EXPECT_TRUE(*replied);
  ASSERT_NE(notifier->thread.load(), nullptr);
  // notify must have run on a thread other than the application's own.
  EXPECT_NE(notifier->thread.load(), app.thread());
}

// Escapes <, > and &, leaving quotes and non-ASCII text as they are. Existing entities are escaped
// again, so the message shows literally as typed.
TEST(NotificationMarkup, MessageTextStaysText) {
  EXPECT_EQ(escapeNotificationMarkup("<b>hi</b> & <a href=\"x\">"), "&lt;b&gt;hi&lt;/b&gt; &amp; &lt;a href=\"x\"&gt;");
  EXPECT_EQ(escapeNotificationMarkup("plain текст"), "plain текст");
  EXPECT_EQ(escapeNotificationMarkup("&amp;"), "&amp;amp;");
}

// Candidates are tried in order: a missing absolute path, a name not found on PATH, then /bin/sh,
// where $0 is the marker path and $1 is "sound", so it writes "sound" into the marker. A start
// without waiting returns nullopt, so the test polls up to 2 s for the file and waits 20 ms more
// for the write. When no candidate exists, the result is 2.
TEST(SoundSettingsPrograms, StartsTheFirstProgramThatExists) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString marker = dir.filePath("started");
  ProgramSoundSettingsOpener opener({
      {dir.filePath("missing-mixer"), {}},
      {"murmelo-no-such-settings-program", {"sound"}},
      {"/bin/sh", {"-c", "printf '%s' \"$1\" > \"$0\"", marker, "sound"}},
  });
  EXPECT_EQ(opener.openSoundSettings(), std::nullopt);
  for (int i = 0; i < 200 && !QFile::exists(marker); ++i) QThread::msleep(10);
  QThread::msleep(20);
  QFile started(marker);
  ASSERT_TRUE(started.open(QIODevice::ReadOnly));
  EXPECT_EQ(started.readAll(), "sound");

  ProgramSoundSettingsOpener nothing({{dir.filePath("missing"), {}}, {"murmelo-no-such-program", {}}});
  EXPECT_EQ(nothing.openSoundSettings(), 2);
}

}  // namespace
}  // namespace murmelo
