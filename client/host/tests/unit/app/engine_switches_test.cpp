// The engine's switches: the ones the host needs are added once, the user's
// stay, and the processor-only mode is read from exactly its own switch.

#include "app/engine_switches.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace murmelo {
namespace {

// The engine reads its extra switches from this variable, and the code under test rewrites it.
constexpr char kVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Saves the variable before each test and restores or unsets it afterwards, so no test leaves a
// changed value behind for the rest of the process.
class EngineSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    hadValue = qEnvironmentVariableIsSet(kVariable);
    saved = qgetenv(kVariable);
  }
  void TearDown() override {
    if (hadValue)
      qputenv(kVariable, saved);
    else
      qunsetenv(kVariable);
  }
  bool hadValue = false;
  QByteArray saved;
};

TEST_F(EngineSwitches, AddsTheRequiredSwitchOnceAndKeepsTheUsersOwn) {
  qunsetenv(kVariable);
  applyEngineSwitches();
  EXPECT_EQ(qgetenv(kVariable), "--disable-background-timer-throttling");

  // Surrounding spaces are trimmed, and two calls still append the required switch only once.
  qputenv(kVariable, " --disable-gpu --use-fake-device-for-media-stream ");
  applyEngineSwitches();
  applyEngineSwitches();
  EXPECT_EQ(qgetenv(kVariable),
            "--disable-gpu --use-fake-device-for-media-stream --disable-background-timer-throttling");
}

// Only the whole "--disable-gpu" token counts. Longer switches that start with it, or text glued
// in front, do not.
TEST_F(EngineSwitches, RunsWithoutGpuOnlyWithThatExactSwitch) {
  const struct {
    const char* flags;
    bool withoutGpu;
  } cases[] = {
      {"", false},
      {"--disable-gpu", true},
      {"--no-sandbox --disable-gpu --disable-quic", true},
      {"--disable-gpu-compositing", false},
      {"--disable-gpu-rasterization --enable-gpu", false},
      {"x--disable-gpu", false},
  };
  for (const auto& c : cases) {
    qputenv(kVariable, c.flags);
    EXPECT_EQ(engineRunsWithoutGpu(), c.withoutGpu) << c.flags;
  }
  // An unset variable means the GPU is in use.
  qunsetenv(kVariable);
  EXPECT_FALSE(engineRunsWithoutGpu());
}

}  // namespace
}  // namespace murmelo
