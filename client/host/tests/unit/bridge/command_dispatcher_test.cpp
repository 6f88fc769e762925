/*
 * Drives CommandDispatcher with test commands and checks what the page would receive.
 * dispatchAndWait passes dispatch a command name, raw argument text, a factory for channel sinks
 * and a reply callback, then pumps the event loop until the reply lands; this needs a live
 * QCoreApplication. The fixture registers commands that succeed, fail, throw, report their thread
 * and stream events, on the main thread and on the pool, plus one registered as unavailable. The
 * tests cover reply texts, that bad arguments stop a command, pool threading, and that events come
 * before the reply.
 */
#include "bridge/command_dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace murmelo {
namespace {

// thread records where the reply callback ran, so a test can check that replies come back on the
// main thread.
struct Reply {
  bool arrived = false;
  bool ok = false;
  QString payload;
  QThread* thread = nullptr;
};

// Everything that reached the page, in arrival order: "event:<id>:<json>" and "reply".
struct PageLog {
  QStringList entries;
};

Reply dispatchAndWait(CommandDispatcher& dispatcher, const QString& command, const QString& args,
                      PageLog* log = nullptr) {
  Reply reply;
  // Called with a channel id, the factory returns a sink that turns each message into JSON text on
  // the sending thread and queues the log append to the main thread. Events sent from a pool
  // thread therefore land in the log in event-loop order.
  const auto sinks = [log](const QString& id) -> ChannelSink {
    return [log, id](const QJsonValue& message) {
      const QString json = jsonValueText(message);
      // Delivered the way the bridge does: queued to the main thread.
      QMetaObject::invokeMethod(
          qApp,
          [log, id, json] {
            if (log) log->entries << QStringLiteral("event:%1:%2").arg(id, json);
          },
          Qt::QueuedConnection);
    };
  };
  // The reply callback marks arrival, records its thread and logs "reply" after any events already
  // queued.
  dispatcher.dispatch(command, args, sinks, [&reply, log](bool ok, const QString& payload) {
    reply = {true, ok, payload, QThread::currentThread()};
    if (log) log->entries << QStringLiteral("reply");
  });
  // The reply must never be delivered inside dispatch itself, even for immediate refusals such as
  // an unknown command.
  EXPECT_FALSE(reply.arrived) << "the reply must come through the event loop";
  QElapsedTimer clock;
  clock.start();
  while (!reply.arrived && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return reply;
}

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // echo counts its runs, so a test can tell whether validation stopped the command before it
    // ran.
    dispatcher.registerCommand(HostCommand{"echo", {{"text", ArgType::String}}, false, [this](const CommandContext& c) {
                                             ++runs;
                                             return CommandOutcome::success(c.args.value("text"));
                                           }});
    dispatcher.registerCommand(HostCommand{"fail", {}, false, [](const CommandContext&) {
                                             return CommandOutcome::failure("Пустой заголовок уведомления");
                                           }});
    // The exception text "boom" is expected to come back wrapped in an error reply instead of
    // escaping dispatch.
    dispatcher.registerCommand(HostCommand{
        "throws", {}, false, [](const CommandContext&) -> CommandOutcome { throw std::runtime_error("boom"); }});
    // Marked to run on the pool; it answers whether it ran on the application's main thread.
    dispatcher.registerCommand(HostCommand{"where", {}, true, [](const CommandContext&) {
                                             const bool onMain = QThread::currentThread() == qApp->thread();
                                             return CommandOutcome::success(QJsonValue(onMain));
                                           }});
    // Two commands with the same body, one run on the main thread and one on the pool. Each sends
    // 20 step events through its first channel, then succeeds.
    for (const bool pool : {false, true}) {
      dispatcher.registerCommand(HostCommand{
          pool ? "stream_pool" : "stream_main", {{"onEvent", ArgType::Channel}}, pool, [](const CommandContext& c) {
            for (int i = 0; i < 20; ++i) c.channels.at(0)(QJsonObject{{"step", i}});
            return CommandOutcome::success(QJsonObject{{"done", true}});
          }});
    }
    // Known by name but refused with a message of its own, unlike an unregistered name.
    dispatcher.registerUnavailable("fetch_update");
  }

  CommandDispatcher dispatcher;
  std::atomic<int> runs{0};
};

// Empty argument text for "fail" still reaches the command and returns its own error, so empty
// text is not treated as malformed. "[1,2]" and broken JSON both get the non-object message.
TEST_F(Dispatcher, RepliesWithJsonOrErrorText) {
  const struct {
    const char* command;
    const char* args;
    bool ok;
    QString payload;
  } cases[] = {
      {"echo", R"({"text":"привет"})", true, R"("привет")"},
      {"fail", "", false, "Пустой заголовок уведомления"},
      {"nope", "{}", false, "Неизвестная команда: nope"},
      {"echo", "[1,2]", false, "Команда echo: аргументы должны быть объектом JSON"},
      {"echo", "{not json", false, "Команда echo: аргументы должны быть объектом JSON"},
      {"echo", R"({"text":1})", false, "Команда echo: аргумент text должен быть строкой"},
      {"throws", "{}", false, "Команда throws завершилась с ошибкой: boom"},
      {"fetch_update", "{}", false, "Команда пока недоступна: fetch_update"},
  };
  for (const auto& c : cases) {
    const Reply reply = dispatchAndWait(dispatcher, c.command, c.args);
    ASSERT_TRUE(reply.arrived) << c.command;
    EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.payload, c.payload) << c.command << " " << c.args;
  }
}

// A missing value and a null value are both refused before echo runs, so the counter stays at 0
// until the valid call.
TEST_F(Dispatcher, RejectedArgumentsNeverRunTheCommand) {
  dispatchAndWait(dispatcher, "echo", "{}");
  dispatchAndWait(dispatcher, "echo", R"({"text":null})");
  EXPECT_EQ(runs.load(), 0);
  dispatchAndWait(dispatcher, "echo", R"({"text":"x"})");
  EXPECT_EQ(runs.load(), 1);
}

// The payload "false" shows the command ran off the main thread, while the reply was still
// delivered on it.
TEST_F(Dispatcher, PoolCommandsRunOffTheEventLoopAndReplyOnIt) {
  const Reply reply = dispatchAndWait(dispatcher, "where", "{}");
  ASSERT_TRUE(reply.arrived);
  EXPECT_EQ(reply.payload, "false");
  EXPECT_EQ(reply.thread, qApp->thread());
}

// For both variants, the 20 events must appear in order, with the reply strictly last. For the
// pool variant this means the reply is queued behind events already posted from the worker.
TEST_F(Dispatcher, ChannelEventsArriveInOrderBeforeTheReply) {
  for (const char* command : {"stream_main", "stream_pool"}) {
    PageLog log;
    const Reply reply = dispatchAndWait(dispatcher, command, R"({"onEvent":{"__murmeloChannel":"c7"}})", &log);
    ASSERT_TRUE(reply.arrived) << command;
    EXPECT_TRUE(reply.ok);
    QStringList expected;
    for (int i = 0; i < 20; ++i) expected << QStringLiteral("event:c7:{\"step\":%1}").arg(i);
    expected << "reply";
    EXPECT_EQ(log.entries, expected) << command;
  }
}

}  // namespace
}  // namespace murmelo
