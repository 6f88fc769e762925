// The user-level install: which binaries are one, unpacking a package made by
// the system's tar beside the running version, and the `current` switch.

#include "updates/user_install.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace murmelo {
namespace {

// Tests the user-level install in a temporary data folder whose running binary sits in
// murmelo/versions/0.10.0-beta.8. locateUserInstall accepts only a binary inside a version folder
// under the given data folder. unpackVersion takes gzip tar bytes made by the system's tar and
// either adds a version folder beside the running one or leaves the versions folder as it was.
// switchCurrentVersion repoints the current link. Both of these report success with an empty
// string, and writeExecutable creates any missing parent folders before writing an
// owner-executable file.
void writeExecutable(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

class UserInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    running = data.filePath("murmelo/versions/0.10.0-beta.8/murmelo");
    writeExecutable(running, "old");
  }

  // A gzip-compressed tar of `folder`'s content, as a release is packed.
  QByteArray packFolder(const QString& folder) {
    const QString archive = data.filePath("package.tar.gz");
    QProcess tar;
    tar.start("tar", {"-czf", archive, "-C", folder, "."});
    // A timeout after 30 seconds or a nonzero exit fails the test and shows tar's error output.
    EXPECT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0) << tar.readAllStandardError().toStdString();
    QFile file(archive);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  QTemporaryDir data;
  QString running;
};

TEST_F(UserInstallTest, OnlyABinaryInsideAVersionFolderIsAUserInstall) {
  const std::optional<UserInstall> found = locateUserInstall(running, data.path());
  ASSERT_TRUE(found);
  // root is the canonical path of data/murmelo, so symlinked temporary paths still compare equal.
  EXPECT_EQ(found->root, QFileInfo(data.filePath("murmelo")).canonicalFilePath());
  EXPECT_EQ(found->binaryName, "murmelo");

  writeExecutable(data.filePath("usr/bin/murmelo"), "system");
  writeExecutable(data.filePath("murmelo/murmelo"), "beside");
  // A system-folder binary, one directly under murmelo, and a file named x in a version folder
  // named none are all refused.
  for (const QString& elsewhere : {data.filePath("usr/bin/murmelo"), data.filePath("murmelo/murmelo"),
                                   QStringLiteral("/usr/bin/murmelo"), data.filePath("murmelo/versions/none/x")}) {
    EXPECT_FALSE(locateUserInstall(elsewhere, data.path())) << elsewhere.toStdString();
  }
  QTemporaryDir otherData;
  // The same binary is refused for another data folder, because the install must lie under the
  // data folder it is given.
  EXPECT_FALSE(locateUserInstall(running, otherData.path())) << "another user's data folder";
}

TEST_F(UserInstallTest, UnpacksBesideTheRunningVersionAndSwitchesCurrent) {
  const UserInstall install = *locateUserInstall(running, data.path());
  ASSERT_EQ(switchCurrentVersion(install, "0.10.0-beta.8"), QString());

  QTemporaryDir release;
  writeExecutable(release.filePath("murmelo"), "#!/bin/sh\necho new\n");
  writeExecutable(release.filePath("lib/helper"), "helper");
  // The release includes a subfolder, which checks that nested paths survive unpacking.
  ASSERT_EQ(unpackVersion(install, "0.10.0", packFolder(release.path())), QString());
  ASSERT_EQ(switchCurrentVersion(install, "0.10.0"), QString());

  // current points at the absolute path of the new version folder.
  EXPECT_EQ(QFile::symLinkTarget(install.currentLink()), QFileInfo(install.versionFolder("0.10.0")).absoluteFilePath());
  EXPECT_TRUE(QFileInfo(install.currentLink() + "/murmelo").isExecutable());
  EXPECT_TRUE(QFileInfo::exists(install.currentLink() + "/lib/helper"));
  EXPECT_TRUE(QFileInfo::exists(running)) << "the running version stays";
  // Names sort so that "0.10.0" comes before the longer pre-release name; hidden entries are
  // included, so a leftover temporary folder would fail this.
  EXPECT_EQ(QDir(install.versionsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"0.10.0", "0.10.0-beta.8"}))
      << "no temporary folder left";
  EXPECT_EQ(QDir(install.root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"current", "versions"}))
      << "no temporary link left";
}

TEST_F(UserInstallTest, ARefusedPackageLeavesNothingAndKeepsCurrent) {
  const UserInstall install = *locateUserInstall(running, data.path());
  ASSERT_EQ(switchCurrentVersion(install, "0.10.0-beta.8"), QString());
  QTemporaryDir noBinary;
  writeExecutable(noBinary.filePath("something-else"), "x");
  QTemporaryDir notExecutable;
  // This file is written without the executable bit.
  QFile plain(notExecutable.filePath("murmelo"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("not runnable");
  plain.close();

  struct Case {
    const char* what;
    QByteArray package;
    const char* errorPart;
  };
  const Case cases[] = {
      {"a package without the binary", packFolder(noBinary.path()), "исполняемого"},
      {"a binary that cannot run", packFolder(notExecutable.path()), "исполняемого"},
      {"not gzip at all", QByteArray("plain bytes"), "gzip"},
      {"a cut gzip stream", packFolder(noBinary.path()).left(40), "gzip"},
  };
  for (const Case& c : cases) {
    // Every case reuses the version name 0.10.0, which works only because each refusal leaves no
    // 0.10.0 folder behind.
    const QString error = unpackVersion(install, "0.10.0", c.package);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << c.what << ": " << error.toStdString();
    EXPECT_EQ(QDir(install.versionsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"0.10.0-beta.8"}))
        << c.what;
    EXPECT_EQ(QFileInfo(QFile::symLinkTarget(install.currentLink())).fileName(), "0.10.0-beta.8") << c.what;
  }
}

}  // namespace
}  // namespace murmelo
