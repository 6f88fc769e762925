#pragma once
// The one persistent web profile of the host: local storage and cookies of
// the page survive restarts, in the user's data folder.

#include <QByteArray>
#include <QList>

class QObject;
class QWebEngineProfile;

namespace murmelo {

// `injectedScripts`: the scripts the host adds to pages, allowed by the policy.
QWebEngineProfile* createWebProfile(const QList<QByteArray>& injectedScripts, QObject* parent);

}  // namespace murmelo
