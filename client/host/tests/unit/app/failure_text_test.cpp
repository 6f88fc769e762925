// A failed window operation is reported with the warning Qt printed for it.

#include "app/failure_text.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

namespace murmelo {
namespace {

// Collects the messages that failureTextOf passes on to the handler installed before it.
QStringList seenByOuterHandler;

void outerHandler(QtMsgType, const QMessageLogContext&, const QString& message) { seenByOuterHandler << message; }

class FailureText : public ::testing::Test {
 protected:
  void SetUp() override {
    seenByOuterHandler.clear();
    // The earlier handler is kept so TearDown can put it back and later tests still print
    // normally.
    previous = qInstallMessageHandler(outerHandler);
  }
  void TearDown() override { qInstallMessageHandler(previous); }
  QtMessageHandler previous = nullptr;
};

// The last message before a false return wins, and qCritical counts like qWarning. With no message
// the fallback is used, and a true return gives empty text.
TEST_F(FailureText, IsTheLastWarningOfAFailedOperationOrTheFallback) {
  EXPECT_EQ(failureTextOf(
                [] {
                  qWarning("first problem");
                  qCritical("could not create the platform window");
                  return false;
                },
                "fallback"),
            "could not create the platform window");
  EXPECT_EQ(failureTextOf([] { return false; }, "fallback"), "fallback");
  EXPECT_EQ(failureTextOf(
                [] {
                  qWarning("a harmless note");
                  return true;
                },
                "fallback"),
            "")
      << "a success is a success, whatever was logged";
}

TEST_F(FailureText, PassesEveryMessageOnAndRestoresTheHandler) {
  (void)failureTextOf(
      [] {
        qWarning("during");
        return false;
      },
      "fallback");
  // "after" reaching the outer handler shows that failureTextOf reinstalled it.
  qWarning("after");
  EXPECT_EQ(seenByOuterHandler, (QStringList{"during", "after"}));
}

}  // namespace
}  // namespace murmelo
