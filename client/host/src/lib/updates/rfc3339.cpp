/*
 * Checks a date-time in two stages. The regular expression fixes the shape, and then the captured
 * numbers are checked against real ranges.
 */
#include "updates/rfc3339.h"

#include <QDate>
#include <QRegularExpression>

namespace murmelo {

QString rfc3339Problem(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:[Zz]|([+-])(\d{2}):(\d{2}))$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return QStringLiteral("\"%1\" is not an RFC 3339 date-time").arg(text);
  const auto field = [&match](int index) { return match.captured(index).toInt(); };
  // QDate rejects days that do not exist, such as 2023-02-30 or Feb 29 in a non-leap year.
  if (!QDate(field(1), field(2), field(3)).isValid()) return QStringLiteral("no such day in \"%1\"").arg(text);
  // Second 60 is a leap second.
  if (field(4) > 23 || field(5) > 59 || field(6) > 60) return QStringLiteral("no such time in \"%1\"").arg(text);
  // Capture 7 is the offset sign and exists only for a numeric offset; "Z" skips this check.
  if (match.hasCaptured(7) && (field(8) > 23 || field(9) > 59)) {
    return QStringLiteral("no such offset in \"%1\"").arg(text);
  }
  return {};
}

}  // namespace murmelo
