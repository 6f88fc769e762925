/*
 * Decides which addresses updates may be loaded from, and reads the version out of a signed
 * comment. A loopback host is recognised either by the name localhost or by an IP address literal.
 */
#include "updates/update_policy.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace murmelo {
namespace {

bool isLoopbackHost(const QString& host) {
  // localhost is matched by name in any case, without any name lookup.
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

QString updateAddressProblem(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) {
    return QStringLiteral("Неверный адрес обновления: %1").arg(url.toString());
  }
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("https")) return {};
  // Plain http is allowed only to the local machine.
  if (scheme == QLatin1String("http") && isLoopbackHost(url.host())) return {};
  return QStringLiteral("Обновления загружаются только по https: %1").arg(url.toDisplayString());
}

std::optional<QString> trustedCommentVersion(const QString& trustedComment) {
  // The field must start the comment or follow whitespace, so "oldversion:1" does not count. The
  // first match wins, for example "timestamp:1 version:1.2.0" gives "1.2.0".
  static const QRegularExpression field(QStringLiteral(R"((?:^|\s)version:(\S+))"));
  const QRegularExpressionMatch match = field.match(trustedComment);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

}  // namespace murmelo
