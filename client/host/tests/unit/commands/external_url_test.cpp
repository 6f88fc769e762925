#include "commands/external_url_command.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

struct UrlCase {
  const char* name;
  QString raw;
  std::optional<QString> accepted;
};

class ExternalUrlAcceptance : public ::testing::TestWithParam<UrlCase> {};

// The comparison is on std::optional, so a refusal must be nullopt rather than an empty string;
// c.name labels a failing case because the generated test names carry only an index.
TEST_P(ExternalUrlAcceptance, TrimsAndChecksTheSchemeExactly) {
  const auto& c = GetParam();
  EXPECT_EQ(acceptedExternalUrl(c.raw), c.accepted) << c.name;
}

// Built from code points rather than literals, so the test does not depend on how the source file
// is encoded.
const QString kNbsp = QString(QChar(0x00A0));
const QString kIdeographicSpace = QString(QChar(0x3000));
const QString kEmSpace = QString(QChar(0x2003));

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalUrlAcceptance,
    ::testing::Values(UrlCase{"https", "https://example.org/a?b=1", QString("https://example.org/a?b=1")},
                      UrlCase{"http", "http://example.org", QString("http://example.org")},
                      UrlCase{"surrounding spaces, inner kept", "  \thttps://example.org/a b \n",
                              QString("https://example.org/a b")},
                      UrlCase{"unicode spaces", kNbsp + kEmSpace + "https://example.org" + kIdeographicSpace,
                              QString("https://example.org")},
                      UrlCase{"bare http scheme", "http://", QString("http://")},
                      UrlCase{"upper-case scheme", "HTTPS://example.org", std::nullopt},
                      UrlCase{"mixed-case scheme", "Http://example.org", std::nullopt},
                      UrlCase{"ftp", "ftp://example.org/file", std::nullopt},
                      UrlCase{"mailto", "mailto:someone@example.org", std::nullopt},
                      UrlCase{"javascript", "javascript:alert(1)", std::nullopt},
                      UrlCase{"scheme without slashes", "https:example.org", std::nullopt},
                      UrlCase{"empty", "", std::nullopt}, UrlCase{"white space only", " \t " + kNbsp, std::nullopt},
                      UrlCase{"leading text", "see https://example.org", std::nullopt},
                      UrlCase{"bare https prefix missing a slash", "https:/", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace murmelo
