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

  // Tells a running copy, if any, that the program was started again. Works
  // before the application object exists, so a second start stays cheap.
  bool handOverToRunningCopy();

  // Hands over, or else becomes the running copy (needs the application object).
  Role acquire();

  // Stops being the running copy, so that a new version can start as one.
  void release();

 signals:
  // A later start asked this copy to come to the front.
  void secondStartRequested();

 private:
  bool listen();
  void acceptConnections();

  QString socketPath_;
  QLocalServer* server_ = nullptr;
};

}  // namespace murmelo
