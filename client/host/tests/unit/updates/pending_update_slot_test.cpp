// The pending slot between a check and an install: a check replaces it, a
// check that finds nothing empties it, and an install takes it out whatever
// happens next, so a failed install needs a new check.

#include "updates/pending_update_slot.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

UpdateManifest offer(const char* version) {
  return {QString::fromLatin1(version), std::nullopt, QStringLiteral("https://u/p.tar.gz"), QStringLiteral("S")};
}

TEST(PendingUpdateSlot, FollowsChecksAndInstalls) {
  struct Step {
    std::optional<const char*> store;  // a check's result; unset: an install takes
    std::optional<const char*> taken;  // what that install gets
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const auto check = [](std::optional<const char*> found) { return Step{found ? found : std::optional(""), {}}; };
  const auto install = [](std::optional<const char*> gets) { return Step{std::nullopt, gets}; };
  const Case cases[] = {
      {"an install before any check", {install(std::nullopt)}},
      {"a found update is taken once", {check("1.0.0"), install("1.0.0"), install(std::nullopt)}},
      {"a later check replaces it", {check("1.0.0"), check("1.1.0"), install("1.1.0")}},
      {"a check that finds nothing empties it", {check("1.0.0"), check(std::nullopt), install(std::nullopt)}},
      {"a new check after a taken one fills it again",
       {check("1.0.0"), install("1.0.0"), check("1.0.0"), install("1.0.0")}},
  };
  for (const Case& c : cases) {
    PendingUpdateSlot slot;
    for (const Step& step : c.steps) {
      if (step.store) {
        const std::optional<UpdateManifest> found =
            **step.store ? std::optional(offer(*step.store)) : std::optional<UpdateManifest>();
        EXPECT_EQ(slot.store(found), QString()) << c.what;
        continue;
      }
      const PendingUpdateSlot::Taken taken = slot.take();
      if (step.taken) {
        ASSERT_TRUE(taken.update) << c.what;
        EXPECT_EQ(taken.update->version, QString::fromLatin1(*step.taken)) << c.what;
      } else {
        EXPECT_FALSE(taken.update) << c.what;
        EXPECT_EQ(taken.error, "Нет подготовленного обновления. Сначала проверь обновления.") << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace murmelo
