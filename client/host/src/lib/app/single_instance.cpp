/*
 * Keeps one running copy per user through a local socket. A new start first connects and sends a
 * fixed line to wake the running copy, and only when no copy answers does it listen itself.
 * Incoming connections are read line by line, and only the exact hand-over line raises
 * secondStartRequested.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>

namespace murmelo {
namespace {

constexpr char kHandOverLine[] = "murmelo-second-start\n";
constexpr int kConnectTimeoutMs = 1000;

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

QString SingleInstance::defaultSocketPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("murmelo-single-instance"));
}

SingleInstance::Role SingleInstance::acquire() {
  // Two attempts cover a second copy that started listening between our
  // connect and our listen.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (handOverToRunningCopy()) return Role::HandedOver;
    if (listen()) return Role::Primary;
  }
  std::fprintf(stderr, "Murmelo single-instance socket unavailable: %s\n",
               qPrintable(server_ ? server_->errorString() : QString()));
  // Even when neither connecting nor listening works, the copy prints the error and carries on as
  // primary.
  return Role::Primary;
}

bool SingleInstance::handOverToRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    // A socket file nobody listens on is left over from a copy that died.
    if (socket.error() == QLocalSocket::ConnectionRefusedError) QLocalServer::removeServer(socketPath_);
    return false;
  }
  socket.write(kHandOverLine);
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  // Waiting for the disconnect gives the written line time to reach the running copy before this
  // start returns.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
  return true;
}

void SingleInstance::release() {
  if (server_) server_->close();
  QLocalServer::removeServer(socketPath_);
}

bool SingleInstance::listen() {
  // The server is created once and reused on the second attempt, so newConnection is never
  // connected twice.
  if (!server_) {
    server_ = new QLocalServer(this);
    // UserAccessOption restricts the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  }
  return server_->listen(socketPath_);
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        // A partial line longer than 256 bytes aborts the connection, which bounds what an
        // unterminated sender can make this copy buffer.
        if (socket->bytesAvailable() > 256) socket->abort();
        return;
      }
      // The second start's arguments and folder are ignored; only the
      // hand-over line itself counts.
      if (socket->readLine(256) == kHandOverLine) emit secondStartRequested();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace murmelo
