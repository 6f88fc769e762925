// Extraction of a package: a sound archive comes out whole, and every way of
// writing outside the target folder is refused with nothing written there.

#include "updates/tar_extract.h"
#include "tar_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace murmelo {
namespace {

using test::TarBuilder;

// Every path under `root`, relative, sorted.
QStringList listing(const QString& root) {
  // Hidden and system entries are included, so the listing misses nothing the archive wrote.
  QStringList paths;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths.append(QDir(root).relativeFilePath(it.next()));
  // Sorting makes the joined listing comparable as a single string.
  paths.sort();
  return paths;
}

TEST(TarExtract, UnpacksFilesFoldersLinksAndLongNames) {
  QTemporaryDir outer;
  const QString target = outer.filePath("target");
  ASSERT_TRUE(QDir().mkpath(target));
  // At 4 + 120 + 3 = 127 bytes, this name is too long for the header's 100-byte field and needs
  // the long-name record.
  const QByteArray longName = "lib/" + QByteArray(120, 'n') + ".so";
  // The "./" prefix and the trailing slash must not show up in the extracted paths.
  const QByteArray archive = TarBuilder()
                                 .folder("./lib/")
                                 .file("./murmelo", "#!/bin/sh\n", 0755)
                                 .file("lib/data.bin", QByteArray(1500, 'd'))
                                 .symlink("lib/current.bin", "data.bin")
                                 .symlink("lib/up.bin", "../murmelo")
                                 .longNamedFile(longName, "long")
                                 .finish();
  // An empty error string means the extraction succeeded.
  ASSERT_EQ(extractTar(archive, target), QString());
  EXPECT_EQ(listing(target).join(' ').toStdString(),
            "lib lib/current.bin lib/data.bin lib/" + std::string(120, 'n') + ".so lib/up.bin murmelo");
  EXPECT_TRUE(QFileInfo(target + "/murmelo").isExecutable());
  EXPECT_FALSE(QFileInfo(target + "/lib/data.bin").isExecutable());
  // Reading through current.bin proves the link resolves to data.bin inside lib.
  QFile data(target + "/lib/current.bin");
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_EQ(data.readAll(), QByteArray(1500, 'd'));
  // "../murmelo" is resolved from lib and points back into the target folder, so it is allowed.
  EXPECT_EQ(QFile::symLinkTarget(target + "/lib/up.bin"), target + "/murmelo");
}

TEST(TarExtract, RefusesEverythingThatLeavesTheTargetFolder) {
  struct Case {
    const char* what;
    QByteArray archive;
    const char* errorPart;
  };
  // Some cases are refused even though they would stay inside: a link to "." that is then written
  // through, and a file that would replace a link. Hard links are refused outright. "no end
  // marker" keeps only the header and data block, dropping the zero blocks.
  const Case cases[] = {
      {"a parent reference", TarBuilder().file("../evil", "x").finish(), "выходит"},
      {"a parent reference inside", TarBuilder().file("lib/../../evil", "x").finish(), "выходит"},
      {"an absolute path", TarBuilder().file("/tmp/evil", "x").finish(), "выходит"},
      {"an absolute long name", TarBuilder().longNamedFile("/" + QByteArray(120, 'a'), "x").finish(), "выходит"},
      {"a link to an absolute path", TarBuilder().symlink("etc", "/etc").finish(), "ссылка"},
      {"a link climbing out", TarBuilder().symlink("lib/out", "../../outside").finish(), "ссылка"},
      {"a write through an inside link to the outside",
       TarBuilder().symlink("here", ".").file("here/evil", "x").finish(), "через ссылку"},
      {"a file replacing a link", TarBuilder().symlink("a", "b").file("a", "x").finish(), "через ссылку"},
      {"a hard link", TarBuilder().file("a", "x").hardlink("b", "a").finish(), "жёсткие"},
      {"a damaged header", TarBuilder().file("a", "x").breakLastChecksum().finish(), "заголовок"},
      {"a cut archive", TarBuilder().file("a", QByteArray(2000, 'x')).truncated(), "размер"},
      {"no end marker", TarBuilder().file("a", "x").finish().left(1024), "обрывается"},
  };
  for (const Case& c : cases) {
    QTemporaryDir outer;
    const QString target = outer.filePath("target");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString error = extractTar(c.archive, target);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << c.what << ": " << error.toStdString();
    // Nothing appeared beside the target folder, whatever the archive tried.
    EXPECT_EQ(listing(outer.path()).filter(QRegularExpression("^(?!target)")).join(' ').toStdString(), "") << c.what;
    // The refused entry must not exist inside the target either.
    EXPECT_FALSE(QFileInfo::exists(target + "/evil")) << c.what;
  }
}

}  // namespace
}  // namespace murmelo
