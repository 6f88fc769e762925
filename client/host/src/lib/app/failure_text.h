#pragma once
// Window operations report failure only through Qt's own warnings. This runs
// one operation and, when it fails, gives the last warning Qt printed while it
// ran: the failure's own text.

#include <QString>

#include <functional>

namespace murmelo {

// `operation` returns whether it succeeded. Empty text on success; otherwise
// the last warning logged during the operation, or `fallback` when it logged
// none. The warnings still reach the usual output.
QString failureTextOf(const std::function<bool()>& operation, const QString& fallback);

}  // namespace murmelo
