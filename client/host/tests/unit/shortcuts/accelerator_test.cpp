/*
 * Table-driven test of parseAccelerator, which turns text such as "Control+Shift+F8" into a
 * modifier bit set and a canonical key name. Each case gives the expected result, or nullopt for
 * refusal. The test also requires that the error text is filled exactly when parsing fails and
 * left empty on success.
 */
#include "shortcuts/accelerator.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

struct AcceleratorCase {
  QString text;
  std::optional<Accelerator> parsed;  // nothing: refused
};

class AcceleratorParsing : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(AcceleratorParsing, AcceptsEveryPushToTalkKeyNameAndRefusesTheRest) {
  const auto& c = GetParam();
  QString error;
  const std::optional<Accelerator> parsed = parseAccelerator(c.text, &error);
  EXPECT_EQ(parsed, c.parsed) << qPrintable(c.text);
  EXPECT_EQ(error.isEmpty(), c.parsed.has_value()) << qPrintable(error);
}

// Builds an expected value from modifier bits, none by default, and the key name exactly as
// written.
Accelerator key(const char* name, unsigned modifiers = 0) { return {modifiers, QString::fromLatin1(name)}; }

// Key names match case-insensitively and come back in canonical case: z gives Z and arrowleft
// gives ArrowLeft. Spaces around parts are ignored, CommandOrControl and Ctrl map to kControl, and
// Super maps to kMeta. Refused inputs include F keys outside 1..24 or with a leading zero, Numpad
// above 9, a modifier alone or trailing, an empty part, an unknown modifier, a key before a
// modifier, and names not in the accepted set.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceleratorParsing,
    ::testing::Values(AcceleratorCase{"F8", key("F8")}, AcceleratorCase{"F1", key("F1")},
                      AcceleratorCase{"F24", key("F24")}, AcceleratorCase{"A", key("A")},
                      AcceleratorCase{"z", key("Z")}, AcceleratorCase{"0", key("0")},
                      AcceleratorCase{"Numpad0", key("Numpad0")}, AcceleratorCase{"Numpad9", key("Numpad9")},
                      AcceleratorCase{"Space", key("Space")}, AcceleratorCase{"Backquote", key("Backquote")},
                      AcceleratorCase{"arrowleft", key("ArrowLeft")},
                      AcceleratorCase{"Control+Shift+F8", key("F8", kControl | kShift)},
                      AcceleratorCase{"Control+Alt+Shift+Meta+K", key("K", kControl | kAlt | kShift | kMeta)},
                      AcceleratorCase{"CommandOrControl+Slash", key("Slash", kControl)},
                      AcceleratorCase{"Ctrl+Super+Quote", key("Quote", kControl | kMeta)},
                      AcceleratorCase{" Shift + Period ", key("Period", kShift)}, AcceleratorCase{"", std::nullopt},
                      AcceleratorCase{"   ", std::nullopt}, AcceleratorCase{"F25", std::nullopt},
                      AcceleratorCase{"F0", std::nullopt}, AcceleratorCase{"F08", std::nullopt},
                      AcceleratorCase{"Numpad10", std::nullopt}, AcceleratorCase{"Control", std::nullopt},
                      AcceleratorCase{"Shift+", std::nullopt}, AcceleratorCase{"+F8", std::nullopt},
                      AcceleratorCase{"Hyper+F8", std::nullopt}, AcceleratorCase{"F8+Shift", std::nullopt},
                      AcceleratorCase{"CapsLock", std::nullopt}, AcceleratorCase{"Ж", std::nullopt},
                      AcceleratorCase{"AB", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace murmelo
