/*
 * These tests drive ShortcutMatcher directly with key-down and key-up steps and compare the
 * "shortcut:state" reports it makes. A table of cases pairs each registered text with the
 * accelerator parsed from its spelling, then replays the steps and checks the reports. A separate
 * lifecycle test covers remove() and releaseAll() while keys are held.
 */
#include "shortcuts/shortcut_matcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace murmelo {
namespace {

// Native codes of the keys used below.
const PhysicalKey kCtrlLeft{37, kControl, {}};
// Right Control has a different code from left Control but the same modifier bit, so either one
// satisfies Control.
const PhysicalKey kCtrlRight{105, kControl, {}};
const PhysicalKey kShiftLeft{50, kShift, {}};
const PhysicalKey kF8{74, 0, QStringLiteral("F8")};
const PhysicalKey kK{45, 0, QStringLiteral("K")};
// CapsLock has neither a name nor a modifier bit, so the matcher ignores it.
const PhysicalKey kCapsLock{66, 0, {}};

struct Step {
  PhysicalKey key;
  bool down;
};

struct MatcherCase {
  const char* name;
  // The first text is what the events report; the second is parsed into the accelerator. The
  // "ctrl+k" case shows that the report echoes the registered text.
  std::vector<std::pair<QString, QString>> registered;  // text, as parsed
  std::vector<Step> steps;
  std::vector<QString> heard;  // "shortcut:state"
};

class ShortcutMatching : public ::testing::TestWithParam<MatcherCase> {};

TEST_P(ShortcutMatching, ReportsPressAndReleaseOfRegisteredShortcutsOnly) {
  const auto& c = GetParam();
  std::vector<QString> heard;
  ShortcutMatcher matcher([&](const QString& shortcut, ShortcutState state) {
    heard.push_back(shortcut + ":" + shortcutStateName(state));
  });
  for (const auto& [text, spelled] : c.registered) {
    QString error;
    // The parse result is dereferenced without a check, so every spelling in the table must parse.
    matcher.add(text, *parseAccelerator(spelled, &error));
  }
  for (const Step& step : c.steps) matcher.keyChanged(step.key, step.down);
  EXPECT_EQ(heard, c.heard) << c.name;
}

// Several rules are pinned here. Repeated key-downs give one press. A release with no press is
// silent. An extra modifier held when the key goes down blocks the press. Letting go of the
// modifier first still reports the release when the key comes up.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutMatching,
    ::testing::Values(
        MatcherCase{"a plain key", {{"F8", "F8"}}, {{kF8, true}, {kF8, false}}, {"F8:Pressed", "F8:Released"}},
        MatcherCase{"auto-repeat reports one press",
                    {{"F8", "F8"}},
                    {{kF8, true}, {kF8, true}, {kF8, true}, {kF8, false}},
                    {"F8:Pressed", "F8:Released"}},
        MatcherCase{"a release without a press reports nothing", {{"F8", "F8"}}, {{kF8, false}}, {}},
        MatcherCase{"an extra modifier on the way down does not press",
                    {{"F8", "F8"}},
                    {{kShiftLeft, true}, {kF8, true}, {kF8, false}, {kShiftLeft, false}},
                    {}},
        MatcherCase{"released after letting go of the modifier first",
                    {{"Control+K", "Control+K"}},
                    {{kCtrlLeft, true}, {kK, true}, {kCtrlLeft, false}, {kK, false}},
                    {"Control+K:Pressed", "Control+K:Released"}},
        MatcherCase{"either Control key counts; both held, one let go, still held",
                    {{"Control+K", "Control+K"}},
                    {{kCtrlLeft, true}, {kCtrlRight, true}, {kCtrlLeft, false}, {kK, true}, {kK, false}},
                    {"Control+K:Pressed", "Control+K:Released"}},
        MatcherCase{"a missing modifier does not press",
                    {{"Control+Shift+K", "Control+Shift+K"}},
                    {{kCtrlLeft, true}, {kK, true}, {kK, false}},
                    {}},
        MatcherCase{"the event carries the text as registered",
                    {{"ctrl+k", "ctrl+k"}},
                    {{kCtrlLeft, true}, {kK, true}, {kK, false}},
                    {"ctrl+k:Pressed", "ctrl+k:Released"}},
        MatcherCase{"the same key with and without modifiers are different shortcuts",
                    {{"K", "K"}, {"Control+K", "Control+K"}},
                    {{kK, true}, {kK, false}, {kCtrlLeft, true}, {kK, true}, {kK, false}},
                    {"K:Pressed", "K:Released", "Control+K:Pressed", "Control+K:Released"}},
        MatcherCase{
            "keys without a name are ignored", {{"F8", "F8"}}, {{kCapsLock, true}, {kF8, true}}, {"F8:Pressed"}},
        MatcherCase{"nothing registered, nothing heard", {}, {{kF8, true}, {kF8, false}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Both F8 and K are held down. Removing K makes its release silent. releaseAll reports F8
// released, so the later real F8 key-up adds nothing.
TEST(ShortcutMatcherLifecycle, ReleaseAllReportsHeldShortcutsAndRemovedOnesStaySilent) {
  std::vector<QString> heard;
  ShortcutMatcher matcher([&](const QString& shortcut, ShortcutState state) {
    heard.push_back(shortcut + ":" + shortcutStateName(state));
  });
  QString error;
  matcher.add("F8", *parseAccelerator("F8", &error));
  matcher.add("K", *parseAccelerator("K", &error));
  matcher.keyChanged(kF8, true);
  matcher.keyChanged(kK, true);
  matcher.remove("K");
  matcher.keyChanged(kK, false);
  matcher.releaseAll();
  matcher.keyChanged(kF8, false);
  EXPECT_EQ(heard, (std::vector<QString>{"F8:Pressed", "K:Pressed", "F8:Released"}));
  // releaseAll only releases keys; it does not unregister, so F8 stays registered.
  EXPECT_TRUE(matcher.contains("F8"));
  EXPECT_FALSE(matcher.contains("K"));
}

}  // namespace
}  // namespace murmelo
