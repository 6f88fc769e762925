// Manifests in both forms, the target lookup, and the `pub_date` check.

#include "updates/update_manifest.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The tests expect this target to pick the linux-x86_64 entry out of a platforms map.
const QString kTarget = QString::fromLatin1(kUpdateTarget);

ManifestParse parse(const char* json) { return parseUpdateManifest(QByteArray(json), kTarget); }

// The Linux URL is surrounded by spaces, and the test expects them trimmed on reading.
TEST(UpdateManifest, ReadsThePlatformsMapAndTheFlatForm) {
  const ManifestParse mapped = parse(R"({"version":"0.10.0","notes":"Быстрее","pub_date":"2026-12-01T10:00:00Z",
    "platforms":{"windows-x86_64":{"url":"https://u/w.exe","signature":"W"},
                 "linux-x86_64":{"url":" https://u/l.tar.gz ","signature":"L"}}})");
  ASSERT_TRUE(mapped.manifest) << mapped.error.toStdString();
  EXPECT_EQ(mapped.manifest->version, "0.10.0");
  EXPECT_EQ(mapped.manifest->notes, QStringLiteral("Быстрее"));
  EXPECT_EQ(mapped.manifest->url, "https://u/l.tar.gz");
  EXPECT_EQ(mapped.manifest->signature, "L");

  const ManifestParse flat = parse(R"({"version":"0.10.0-beta.9","url":"https://u/f.tar.gz","signature":"F"})");
  ASSERT_TRUE(flat.manifest) << flat.error.toStdString();
  EXPECT_EQ(flat.manifest->url, "https://u/f.tar.gz");
  EXPECT_EQ(flat.manifest->signature, "F");
  // A manifest without notes gives an empty optional, not an empty string.
  EXPECT_FALSE(flat.manifest->notes);
}

TEST(UpdateManifest, RefusesIncompleteManifests) {
  struct Case {
    const char* json;
    const char* errorPart;
  };
  // Each case gives a fragment that the error text must contain. The checks cover: a non-object or
  // broken JSON, a missing or invalid version, no entry for this target, an entry without a
  // signature, a platforms value that is not an object, an empty URL, and notes that are not a
  // string.
  const Case cases[] = {
      {"[]", "объектом JSON"},
      {"{not json", "объектом JSON"},
      {R"({"url":"https://u/a","signature":"S"})", "версии"},
      {R"({"version":"latest","url":"https://u/a","signature":"S"})", "версии"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://u","signature":"S"}}})", "linux-x86_64"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://u"}}})", "подписи"},
      {R"({"version":"1.0.0","platforms":[]})", "platforms"},
      {R"({"version":"1.0.0","url":"","signature":"S"})", "адреса"},
      {R"({"version":"1.0.0","notes":7,"url":"https://u","signature":"S"})", "notes"},
  };
  for (const Case& c : cases) {
    const ManifestParse result = parse(c.json);
    EXPECT_FALSE(result.manifest) << c.json;
    EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.errorPart))) << c.json << " → " << result.error.toStdString();
  }
}

TEST(UpdateManifest, PubDateMustBeAnRfc3339DateTime) {
  // The raw JSON value is spliced in after "pub_date", so both quoted strings and bare values such
  // as null can be tried.
  const auto withDate = [](const char* date) {
    return parse(QByteArray(R"({"version":"1.0.0","url":"https://u","signature":"S","pub_date":)") + date + "}");
  };
  // Accepted: fractional seconds, a numeric offset, a lowercase "t", a leap second on a leap day,
  // and null, meaning no date at all.
  for (const char* good :
       {R"("2026-12-01T10:00:00Z")", R"("2026-12-01T10:00:00.123+03:00")", R"("2024-02-29t23:59:60-11:30")", "null"}) {
    EXPECT_TRUE(withDate(good).manifest) << good << " → " << withDate(good).error.toStdString();
  }
  // Refused: a date with no time, an impossible day, hour 24, a missing offset, a one-digit offset
  // hour, words, and a bare number.
  for (const char* bad : {R"("2026-12-01")", R"("2026-02-30T10:00:00Z")", R"("2026-12-01T24:00:00Z")",
                          R"("2026-12-01T10:00:00")", R"("2026-12-01T10:00:00+3:00")", R"("yesterday")", "20261201"}) {
    const ManifestParse result = withDate(bad);
    EXPECT_FALSE(result.manifest) << bad;
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("invalid value for `pub_date`: ")))
        << result.error.toStdString();
  }
}

}  // namespace
}  // namespace murmelo
