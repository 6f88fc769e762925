#pragma once
// RFC 3339 date-times, as the manifest's `pub_date` carries them.

#include <QString>

namespace murmelo {

// Empty when `text` is a full RFC 3339 date-time with an offset, otherwise
// what is wrong with it.
QString rfc3339Problem(const QString& text);

}  // namespace murmelo
