#include "updates/semantic_version.h"

#include <QRegularExpression>

namespace murmelo {
namespace {

// Numbers without leading zeros; identifiers of [0-9A-Za-z-].
const QRegularExpression& versionPattern() {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
      R"((?:-((?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*))?)"
      R"((?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$)"));
  return pattern;
}

bool isNumeric(const QString& identifier) {
  for (const QChar c : identifier) {
    if (!c.isDigit()) return false;
  }
  return true;
}

int compareNumbers(quint64 a, quint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numeric identifiers order numerically and before alphanumeric ones, which
// order by ASCII; a shorter list that is a prefix of a longer one orders first.
int comparePreRelease(const QStringList& a, const QStringList& b) {
  if (a.isEmpty() || b.isEmpty()) return compareNumbers(a.isEmpty() ? 1 : 0, b.isEmpty() ? 1 : 0);
  for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
    const bool aNumeric = isNumeric(a[i]);
    const bool bNumeric = isNumeric(b[i]);
    int order = 0;
    if (aNumeric && bNumeric) {
      // Equal-length digit strings compare as numbers; otherwise the longer one is larger.
      order = a[i].size() != b[i].size() ? compareNumbers(a[i].size(), b[i].size()) : a[i].compare(b[i]);
    } else if (aNumeric != bNumeric) {
      order = aNumeric ? -1 : 1;
    } else {
      order = a[i].compare(b[i]);
    }
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return compareNumbers(a.size(), b.size());
}

}  // namespace

std::optional<SemanticVersion> parseSemanticVersion(const QString& text) {
  const QRegularExpressionMatch match = versionPattern().match(text);
  if (!match.hasMatch()) return std::nullopt;
  SemanticVersion version;
  bool ok[3] = {};
  version.major = match.captured(1).toULongLong(&ok[0]);
  version.minor = match.captured(2).toULongLong(&ok[1]);
  version.patch = match.captured(3).toULongLong(&ok[2]);
  if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;  // beyond 64 bits
  if (match.hasCaptured(4)) version.preRelease = match.captured(4).split(QLatin1Char('.'));
  return version;
}

int compareSemanticVersions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int order = compareNumbers(a.major, b.major)) return order;
  if (int order = compareNumbers(a.minor, b.minor)) return order;
  if (int order = compareNumbers(a.patch, b.patch)) return order;
  return comparePreRelease(a.preRelease, b.preRelease);
}

}  // namespace murmelo
