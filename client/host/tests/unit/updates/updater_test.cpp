// The updater as the two commands drive it, against a stub update server on
// loopback: what a check puts in the slot, the download events and their
// order, the hand-over after a good install, and every refusal leaving the
// running version as it was.

#include "updates/updater.h"
#include "minisign_tool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace murmelo {
namespace {

// Drives the updater's check and install commands against a StubServer on loopback, which answers
// each request from a table keyed by URL path and records every path it was asked for. The fixture
// builds a user install whose current link points at an empty 1.0.0 executable, packs a one-file
// release with the system's tar, and signs it through the test tool. Each Updater it makes trusts
// the release key unless given another key, reports 1.0.0 as running, and records relaunches
// instead of performing them. A Route is what one path answers: a status, a body, and whether
// Content-Length is sent, because without that header the body ends only when the connection
// closes.
struct Route {
  int status = 200;
  QByteArray body;
  bool sendLength = true;
};

// Answers one request per connection from a table of paths.
class StubServer {
 public:
  StubServer() {
    // Port 0 lets the system pick a free port; url() reads it back, so every address must be built
    // through url().
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket is the context object, so these connections go away when the socket is
        // deleted after disconnecting.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }

  QHash<QString, Route> routes;
  QStringList requests;

 private:
  void answer(QTcpSocket* socket) {
    // Bytes are collected per socket until the blank line that ends the headers, because one
    // request may arrive over several readyRead signals.
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    // The path is the second space-separated token of the request line, e.g. "GET /p.tar.gz
    // HTTP/1.1" gives "/p.tar.gz".
    const QString path = QString::fromLatin1(buffer.split(' ').value(1));
    requests.append(path);
    // A path missing from the table gets 404 with the body "missing".
    const Route route = routes.value(path, Route{404, "missing", true});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nConnection: close\r\n";
    if (route.sendLength) response += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    socket->write(response + "\r\n" + route.body);
    // One answer per connection: the socket is closed and its buffer dropped, so pending_ only
    // holds sockets still waiting for their headers.
    socket->disconnectFromHost();
    pending_.remove(socket);
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

// The manifest offers one linux-x86_64 target with the package url and signature, and always
// carries the notes "N".
QByteArray manifest(const QString& version, const QString& url, const QString& signature) {
  const QJsonObject target{{"url", url}, {"signature", signature}};
  return QJsonDocument(
             QJsonObject{{"version", version}, {"notes", "N"}, {"platforms", QJsonObject{{"linux-x86_64", target}}}})
      .toJson();
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every Updater trusts "release" by default; "other" only signs the wrong-key case.
    ASSERT_TRUE(tool.makeKey("release"));
    ASSERT_TRUE(tool.makeKey("other"));
    // The running binary only has to exist and be executable inside versions/1.0.0.
    const QString running = data.filePath("murmelo/versions/1.0.0/murmelo");
    QDir().mkpath(QFileInfo(running).path());
    QFile binary(running);
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.setPermissions(binary.permissions() | QFileDevice::ExeOwner);
    binary.close();
    install = locateUserInstall(running, data.path());
    ASSERT_TRUE(install);
    // An empty string means success, so current points at 1.0.0 before any test runs.
    ASSERT_EQ(switchCurrentVersion(*install, "1.0.0"), QString());
    package = packRelease();
  }

  // A release folder with the executable, packed by the system's tar.
  QByteArray packRelease() {
    QTemporaryDir folder;
    QFile binary(folder.filePath("murmelo"));
    EXPECT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write("#!/bin/sh\n");
    binary.setPermissions(binary.permissions() | QFileDevice::ExeOwner);
    binary.close();
    // The archive is written into data, which outlives the folder being packed; the bytes read
    // back are both what is signed and what is served.
    const QString archive = data.filePath("release.tar.gz");
    EXPECT_EQ(QProcess::execute("tar", {"-czf", archive, "-C", folder.path(), "."}), 0);
    QFile file(archive);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  // An empty key selects the release public key. Passing std::nullopt stands for a binary outside
  // any user install.
  Updater updater(std::optional<UserInstall> where, QString key = {}) {
    return Updater({server.url("/updates/latest.json"), key.isEmpty() ? tool.publicKey("release") : key, "1.0.0", where,
                    [this](const QString& binary) { relaunched.append(binary); }});
  }

  // Serves a manifest offering `version` with `signature`, and `served` as the package.
  void offer(const QString& version, const QString& signature, Route served) {
    // Both routes are replaced on every offer, so a check sees only the latest manifest.
    server.routes["/updates/latest.json"] = {200, manifest(version, server.url("/p.tar.gz"), signature)};
    server.routes["/p.tar.gz"] = served;
  }

  QStringList versionFolders() const {
    // Hidden entries are listed as well, so a leftover temporary folder would show up.
    return QDir(install->versionsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  test::MinisignTool tool;
  QTemporaryDir data;
  std::optional<UserInstall> install;
  QByteArray package;
  StubServer server;
  QStringList relaunched;
  QList<QJsonObject> events;
  ChannelSink sink = [this](const QJsonValue& event) { events.append(event.toObject()); };
};

TEST_F(UpdaterTest, AnUpdateIsOfferedOnlyWhenNewerAndTheSlotFollowsTheLastCheck) {
  Updater up = updater(install);
  // The signature's trusted comment names the offered version.
  offer("2.0.0", tool.sign("release", package, "version:2.0.0"), {200, package});
  const CommandOutcome found = up.check();
  ASSERT_TRUE(found.ok) << found.error.toStdString();
  EXPECT_EQ(found.value.toObject(), (QJsonObject{{"version", "2.0.0"}, {"currentVersion", "1.0.0"}, {"notes", "N"}}));

  // An equal version, an older one and a pre-release of the running version all count as not
  // newer; semver orders 1.0.0-rc.1 before 1.0.0.
  for (const char* notNewer : {"1.0.0", "0.9.0", "1.0.0-rc.1"}) {
    offer(notNewer, tool.sign("release", package, QStringLiteral("version:%1").arg(notNewer)), {200, package});
    const CommandOutcome none = up.check();
    ASSERT_TRUE(none.ok) << notNewer << ": " << none.error.toStdString();
    EXPECT_TRUE(none.value.isNull()) << notNewer;
  }
  // The last check found nothing, so nothing is left to install.
  EXPECT_EQ(up.install(sink).error, "Нет подготовленного обновления. Сначала проверь обновления.");
  EXPECT_FALSE(server.requests.contains("/p.tar.gz"));
}

TEST_F(UpdaterTest, AGoodPackageIsInstalledWithEventsInOrderAndHandedOver) {
  // The loop runs once with Content-Length and once without, covering both forms of the announced
  // length.
  for (const bool sendLength : {true, false}) {
    // Back to the running version only.
    ASSERT_TRUE(QDir(install->versionFolder("2.0.0")).removeRecursively());
    ASSERT_EQ(switchCurrentVersion(*install, "1.0.0"), QString());
    relaunched.clear();
    events.clear();
    Updater up = updater(install);
    offer("2.0.0", tool.sign("release", package, "version:2.0.0"), {200, package, sendLength});
    ASSERT_TRUE(up.check().ok);
    const CommandOutcome installed = up.install(sink);
    ASSERT_TRUE(installed.ok) << installed.error.toStdString();

    ASSERT_GE(events.size(), 3);
    // Without a Content-Length header, Started carries null instead of the size.
    const QJsonValue announced = sendLength ? QJsonValue(double(package.size())) : QJsonValue(QJsonValue::Null);
    EXPECT_EQ(events.first(), (QJsonObject{{"event", "Started"}, {"data", QJsonObject{{"contentLength", announced}}}}));
    EXPECT_EQ(events.last(), (QJsonObject{{"event", "Finished"}}));
    qint64 received = 0;
    // Everything between Started and Finished must be Progress, and the chunk lengths must add up
    // to exactly the package size.
    for (qsizetype i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].value("event"), "Progress");
      received += events[i].value("data").toObject().value("chunkLength").toInteger();
    }
    EXPECT_EQ(received, package.size());
    // The hand-over uses the current link rather than the version folder, and happens once.
    EXPECT_EQ(relaunched, QStringList({install->currentLink() + "/murmelo"}));
    EXPECT_EQ(QFileInfo(QFile::symLinkTarget(install->currentLink())).fileName(), "2.0.0");
    EXPECT_EQ(versionFolders(), QStringList({"1.0.0", "2.0.0"}));
  }
}

TEST_F(UpdaterTest, ARefusedInstallLeavesTheRunningVersionAndNeedsANewCheck) {
  QByteArray tampered = package;
  // Flipping the lowest bit of the middle byte keeps the size but changes the content under the
  // signature.
  tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
  struct Case {
    const char* what;
    QString signature;
    Route served;
    const char* error;
    bool downloaded;
  };
  // Each expected error is matched as a substring of the message.
  const Case cases[] = {
      {"a changed package", tool.sign("release", package, "version:2.0.0"), {200, tampered}, "не совпадает", true},
      {"an older package signed for its own version",
       tool.sign("release", package, "version:1.5.0"),
       {200, package},
       "не подтверждает версию 2.0.0",
       true},
      {"a signature naming no version",
       tool.sign("release", package, "timestamp:1"),
       {200, package},
       "не подтверждает версию 2.0.0",
       true},
      {"another key", tool.sign("other", package, "version:2.0.0"), {200, package}, "другим ключом", true},
      {"a missing package",
       tool.sign("release", package, "version:2.0.0"),
       {404, "gone"},
       "Download request failed with status: 404",
       false},
  };
  for (const Case& c : cases) {
    events.clear();
    Updater up = updater(install);
    offer("2.0.0", c.signature, c.served);
    // Every case passes the check, so each refusal comes from the install step.
    ASSERT_TRUE(up.check().ok) << c.what;
    const CommandOutcome refused = up.install(sink);
    EXPECT_FALSE(refused.ok) << c.what;
    EXPECT_TRUE(refused.error.contains(QString::fromUtf8(c.error))) << c.what << ": " << refused.error.toStdString();
    // Only the 404 case fails before the download reaches Finished.
    EXPECT_EQ(!events.isEmpty() && events.last().value("event") == "Finished", c.downloaded) << c.what;
    EXPECT_TRUE(relaunched.isEmpty()) << c.what;
    // A refusal leaves no new version folder and no temporary folder behind.
    EXPECT_EQ(versionFolders(), QStringList({"1.0.0"})) << c.what;
    EXPECT_EQ(QFileInfo(QFile::symLinkTarget(install->currentLink())).fileName(), "1.0.0") << c.what;
    // A refusal also empties the slot, so a second install asks for a new check.
    EXPECT_EQ(up.install(sink).error, "Нет подготовленного обновления. Сначала проверь обновления.") << c.what;
  }
}

TEST_F(UpdaterTest, ACheckRefusesUntrustedAddressesAndUnusableSetups) {
  const QString signature = tool.sign("release", package, "version:2.0.0");
  server.routes["/updates/latest.json"] = {200, manifest("2.0.0", "http://updates.example.org/p.tar.gz", signature)};
  EXPECT_TRUE(updater(install).check().error.contains("https")) << "a plain-http package from another host";

  server.routes["/updates/latest.json"] = {500, "oops"};
  EXPECT_EQ(updater(install).check().error, "Download request failed with status: 500");

  // A pub_date that is not a date fails the check, and the error names the field.
  server.routes["/updates/latest.json"] = {200,
                                           "{\"version\":\"2.0.0\",\"pub_date\":\"soon\",\"url\":\"https://u\","
                                           "\"signature\":\"S\"}"};
  EXPECT_TRUE(updater(install).check().error.startsWith("invalid value for `pub_date`: "));

  // The last two setups must fail before any request, which the unchanged request count proves.
  const qsizetype before = server.requests.size();
  EXPECT_TRUE(updater(std::nullopt).check().error.contains("системного менеджера пакетов"));
  // A key string other than the release public key also fails the check.
  EXPECT_TRUE(updater(install, QStringLiteral("bm90IGEga2V5")).check().error.contains("ключ"));
  EXPECT_EQ(server.requests.size(), before) << "neither asks the server";
}

}  // namespace
}  // namespace murmelo
