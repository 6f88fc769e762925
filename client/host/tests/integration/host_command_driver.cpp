// Runs platform host commands the way the bridge would, for integration tests.
//
//   murmelo-host-command-driver [--opener PROGRAM] [--gap-ms N] [--linger-ms N]
//                               COMMAND ARGS_JSON [COMMAND ARGS_JSON ...]
//
// Prints one line per command: "ok <json>" or "error <text>". --gap-ms waits
// between commands, --linger-ms keeps the process (and its sound threads)
// alive after the last one. --opener replaces the link opener program.

#include "commands/platform_commands.h"
#include "platform/link_opener_linux.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);

  auto facilities = murmelo::defaultPlatformFacilities();
  int gapMs = 0;
  int lingerMs = 0;
  while (!args.isEmpty() && args.first().startsWith("--")) {
    const QString option = args.takeFirst();
    if (args.isEmpty()) return 2;
    const QString value = args.takeFirst();
    if (option == "--opener")
      facilities.links = std::make_shared<murmelo::ProgramLinkOpener>(value);
    else if (option == "--gap-ms")
      gapMs = value.toInt();
    else if (option == "--linger-ms")
      lingerMs = value.toInt();
    else
      return 2;
  }
  if (args.isEmpty() || args.size() % 2 != 0) {
    std::fprintf(stderr, "usage: murmelo-host-command-driver [options] COMMAND ARGS_JSON ...\n");
    return 2;
  }

  const auto commands = murmelo::platformCommands(facilities);
  for (int i = 0; i < args.size(); i += 2) {
    if (i > 0 && gapMs > 0) QThread::msleep(gapMs);
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == args[i]; });
    if (command == commands.end()) {
      std::printf("error unknown command\n");
      continue;
    }
    const QJsonObject commandArgs = QJsonDocument::fromJson(args[i + 1].toUtf8()).object();
    const auto outcome = command->run(murmelo::CommandContext{commandArgs, {}});
    if (outcome.ok) {
      const QByteArray value = QJsonDocument(QJsonObject{{"value", outcome.value}}).toJson(QJsonDocument::Compact);
      std::printf("ok %s\n", value.constData());
    } else {
      std::printf("error %s\n", outcome.error.toUtf8().constData());
    }
    std::fflush(stdout);
  }
  if (lingerMs > 0) QThread::msleep(lingerMs);
  return 0;
}
