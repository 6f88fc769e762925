#pragma once
// One running copy per user: the first copy listens on a local socket in the
// user's runtime folder; a later start connects, says so, and ends.

#include <QObject>
#include <QString>

class QLocalServer;

namespace murmelo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,     // this process is the running copy
        HandedOver,  // another copy runs and was told; this process should end
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    // The per-user socket path (in the runtime folder, private to the user).
    static QString defaultSocketPath();

    Role acquire();

signals:
    // A later start asked this copy to come to the front.
    void secondStartRequested();

private:
    bool tellRunningCopy();
    bool listen();
    void acceptConnections();

    QString socketPath_;
    QLocalServer* server_ = nullptr;
};

}  // namespace murmelo
