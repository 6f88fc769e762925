#pragma once
// Where the windows' pages come from: the application's own scheme, served
// from the assets built into the executable.

#include <QByteArray>
#include <QList>

class QWebEngineProfile;

namespace murmelo {

// Must run before the application object exists.
void registerPageScheme();

// Serves the application's origin for every page of `profile`. The hashes of
// `injectedScripts` (scripts the host puts into pages itself) join the pages'
// policy.
void installPageSource(QWebEngineProfile& profile, const QList<QByteArray>& injectedScripts);

}  // namespace murmelo
