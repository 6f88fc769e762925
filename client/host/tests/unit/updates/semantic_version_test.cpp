// Version order decides whether an update is offered at all, so the
// pre-release rules are pinned case by case.

#include "updates/semantic_version.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// Returns the sign of compareSemanticVersions. A parse failure is already reported by the EXPECT;
// 99 only gives the caller some value to work with.
int order(const char* a, const char* b) {
  const auto left = parseSemanticVersion(QString::fromLatin1(a));
  const auto right = parseSemanticVersion(QString::fromLatin1(b));
  EXPECT_TRUE(left && right) << a << " / " << b;
  return left && right ? compareSemanticVersions(*left, *right) : 99;
}

TEST(SemanticVersion, OrdersReleasesAndPreReleases) {
  struct Case {
    const char* newer;
    const char* older;
  };
  const Case cases[] = {
      {"0.10.0-beta.9", "0.10.0-beta.8"},
      {"0.10.0", "0.10.0-beta.9"},
      {"0.10.0-beta.10", "0.10.0-beta.9"},  // numerically, not as text
      {"0.10.1-alpha", "0.10.0"},
      {"0.11.0", "0.10.99"},
      {"1.0.0", "0.99.99"},
      {"1.0.0-alpha.1", "1.0.0-alpha"},       // more identifiers after an equal prefix
      {"1.0.0-alpha.beta", "1.0.0-alpha.1"},  // text after numbers
      {"1.0.0-beta", "1.0.0-alpha.beta"},
      {"1.0.0-rc.1", "1.0.0-beta.11"},
      {"10.0.0", "9.0.0"},
  };
  // Every pair is checked in both orders, so the comparison has to be antisymmetric.
  for (const Case& c : cases) {
    EXPECT_GT(order(c.newer, c.older), 0) << c.newer << " > " << c.older;
    EXPECT_LT(order(c.older, c.newer), 0) << c.older << " < " << c.newer;
  }
  EXPECT_EQ(order("0.10.0-beta.8", "0.10.0-beta.8"), 0);
  // Versions that differ only after "+" compare equal.
  EXPECT_EQ(order("1.2.3+build.7", "1.2.3+other"), 0) << "build metadata never counts";
}

TEST(SemanticVersion, RefusesWhatIsNoVersion) {
  // Each of these is refused: missing parts, a "v" prefix, leading zeros in a number, an empty
  // pre-release or an empty identifier, trailing text or characters outside the grammar, and a
  // number too large to hold.
  for (const char* text : {"", "1.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-beta..1", "1.0.0 ", "1.0.0/..",
                           "1.0.0-beta/x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parseSemanticVersion(QString::fromLatin1(text))) << '"' << text << '"';
  }
  // The "+linux" build metadata is dropped, and the pre-release is split on dots into its
  // identifiers.
  const auto parsed = parseSemanticVersion(QStringLiteral("0.10.0-beta.8+linux"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->minor, 10u);
  EXPECT_EQ(parsed->preRelease, QStringList({"beta", "8"}));
}

}  // namespace
}  // namespace murmelo
