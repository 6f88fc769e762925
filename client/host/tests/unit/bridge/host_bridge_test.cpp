/*
 * Checks that HostBridge consults the caller check it was given on each invoke. While the check
 * returns false, a registered command and an unknown one get the same refusal and nothing runs.
 * Once it returns true, the registered command runs and replies. Replies are collected from the
 * reply signal as id, outcome and payload text, and waitForReplies pumps the event loop until
 * enough arrive or 5 s pass.
 */
#include "bridge/host_bridge.h"
#include "bridge/command_dispatcher.h"
#include "murmelo_version.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace murmelo {
namespace {

struct Replies {
  QStringList entries;  // "<callId>:<ok>:<payload>"
};

void waitForReplies(const Replies& replies, int count) {
  QElapsedTimer clock;
  clock.start();
  while (replies.entries.size() < count && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// Calls from a document that is not the page itself are refused before
// anything runs; the page's own calls go through.
TEST(HostBridge, RunsCommandsOnlyWhileTheCallerIsTheAppPage) {
  CommandDispatcher dispatcher;
  int runs = 0;
  dispatcher.registerCommand(HostCommand{"finish_startup", {}, false, [&runs](const CommandContext&) {
                                           ++runs;
                                           return CommandOutcome::success();
                                         }});
  // The lambda reads this at every invoke, so flipping it mid-test changes the bridge's answer for
  // later calls.
  bool callerIsAppPage = false;
  HostBridge bridge(dispatcher, [&callerIsAppPage] { return callerIsAppPage; });
  Replies replies;
  QObject::connect(&bridge, &HostBridge::reply, [&replies](const QString& id, bool ok, const QString& payload) {
    replies.entries << QStringLiteral("%1:%2:%3").arg(id, ok ? "ok" : "error", payload);
  });

  bridge.invoke("1", "finish_startup", "{}");
  bridge.invoke("2", "no_such_command", "{}");
  waitForReplies(replies, 2);
  EXPECT_EQ(replies.entries, QStringList({"1:error:Команда недоступна", "2:error:Команда недоступна"}));
  EXPECT_EQ(runs, 0);

  callerIsAppPage = true;
  bridge.invoke("3", "finish_startup", "{}");
  waitForReplies(replies, 3);
  // A success with no value reaches the page as the text null.
  EXPECT_EQ(replies.entries.value(2), "3:ok:null");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(bridge.appVersion(), QString::fromLatin1(kVersion));
}

}  // namespace
}  // namespace murmelo
