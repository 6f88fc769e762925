// The packer command as the build runs it: settings come from files and
// never appear in what it prints, and a malformed key stops the build.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

// Exit code -1 stands for a run that timed out or did not end normally.
struct PackerRun {
  int exitCode;
  QByteArray output;  // stdout and stderr together
};

PackerRun runPacker(const QStringList& args) {
  QProcess process;
  // Merged channels let the checks for leaked settings cover stderr as well as stdout.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(MURMELO_ASSET_PACKER_PATH), args);
  // After 60 seconds the run counts as failed, with a marker in place of output.
  if (!process.waitForFinished(60000)) return {-1, "did not finish"};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

void writeFile(const QString& path, const std::string& content) {
  // Binary mode writes the text exactly as given, without a trailing newline.
  std::ofstream(path.toStdString(), std::ios::binary) << content;
}

class PackerCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  // Writes the url and key files, then passes their paths. The out/ folder does not exist
  // beforehand, so a successful run has to create it.
  QStringList args(const std::string& url, const std::string& key) {
    writeFile(path("url"), url);
    writeFile(path("key"), key);
    return {"--frontend",        QStringLiteral(MURMELO_ASSET_FIXTURE_DIR),
            "--output",          path("out/table.cpp"),
            "--server-url-file", path("url"),
            "--server-key-file", path("key")};
  }
  QTemporaryDir dir_;
};

TEST_F(PackerCommand, PacksWithSettingsAndPrintsNoneOfThem) {
  // Distinctive values, so any echo of them in the output shows up as a substring.
  const std::string url = "https://secret-host.example:9443";
  const std::string key = "feedfacefeedfacefeedfacefeedfacefeedfacefeedface";
  const PackerRun run = runPacker(args(url, key));
  EXPECT_EQ(run.exitCode, 0) << run.output.constData();
  EXPECT_FALSE(run.output.contains(url.c_str()));
  EXPECT_FALSE(run.output.contains(key.c_str()));
  QFile table(path("out/table.cpp"));
  ASSERT_TRUE(table.open(QIODevice::ReadOnly));
  // The generated table must contain a /config.js entry built from the settings.
  EXPECT_TRUE(table.readAll().contains("\"/config.js\""));
}

TEST_F(PackerCommand, RefusesAMalformedKeyWithoutShowingIt) {
  // Uppercase hex, a value that is too short, and a trailing non-hex character are each refused
  // with exit code 1. The error mentions "server key", does not echo the key, and writes no table.
  for (const std::string key : {"FEEDFACEFEEDFACEFEEDFACEFEEDFACEFEEDFACEFEEDFACE", "feedface",
                                "feedfacefeedfacefeedfacefeedfacefeedfacefeedfaceX"}) {
    const PackerRun run = runPacker(args("http://127.0.0.1:8600", key));
    EXPECT_EQ(run.exitCode, 1) << key;
    EXPECT_TRUE(run.output.contains("server key")) << run.output.constData();
    EXPECT_FALSE(run.output.contains(key.c_str())) << run.output.constData();
    EXPECT_FALSE(QFile::exists(path("out/table.cpp"))) << key;
  }
}

TEST_F(PackerCommand, AnEmptyKeyIsADevelopmentBuild) {
  // An empty key is accepted rather than refused as malformed.
  EXPECT_EQ(runPacker(args("http://127.0.0.1:8600", "")).exitCode, 0);
}

TEST_F(PackerCommand, RejectsBadArgumentsAndMissingFolders) {
  // Usage errors exit with 2: no arguments, --output without a value, or only one of the two
  // settings files.
  EXPECT_EQ(runPacker({}).exitCode, 2);
  EXPECT_EQ(runPacker({"--frontend", path("none"), "--output"}).exitCode, 2);
  EXPECT_EQ(runPacker({"--frontend", QStringLiteral(MURMELO_ASSET_FIXTURE_DIR), "--output", path("t.cpp"),
                       "--server-url-file", path("url")})
                .exitCode,
            2);  // both settings files or neither
  // With well-formed arguments, a missing frontend folder is a run-time failure (1), not a usage
  // error (2).
  const PackerRun missing = runPacker({"--frontend", path("none"), "--output", path("t.cpp")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.output.contains("frontend folder not found")) << missing.output.constData();
}

}  // namespace
