// murmelo-server: `serve` runs the server, `create-admin` adds an administrator.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/cli_options.h"
#include "app/create_admin.h"
#include "app/key_file.h"
#include "app/test_clock.h"
#include "domain/clock.h"
#include "net/https_title_source.h"
#include "net/server_runner.h"
#include "store/sqlite_chat_stores.h"
#include "store/sqlite_store.h"
#include "util/crypto.h"
#include "util/log.h"

namespace {

using namespace murmelo;

// Builds ServerSettings from the options, opens the services on the database in the data
// directory, then blocks in runServer; any exception thrown during start-up or by runServer is
// logged as start_failed and gives exit code 1.
int serve(const ServeOptions& options) {
  ServerSettings settings;
  try {
    ensureDataDir(options.dataDir);
    const std::filesystem::path dir(options.dataDir);
    // With no key file given, server.key in the data directory is used, and loadServerKey gets
    // true for it and false for an explicit file.
    settings.serverKey = options.keyFile.empty() ? loadServerKey((dir / "server.key").string(), true)
                                                 : loadServerKey(options.keyFile, false);
    for (const auto& origin : options.allowedOrigins) settings.allowedOrigins.push_back(origin);
    settings.publicUrl = options.publicUrl;
    settings.trustedProxies = options.trustedProxies;
    settings.rateLimitScale = options.rateLimitScale;
    settings.registrationOpen = options.registrationOpen;
    // Any passwordCost other than "minimal" keeps the default cost from ServerSettings.
    if (options.passwordCost == "minimal") settings.passwordCost = crypto::PasswordCost::minimal();
    // Zero or negative values here and below keep the ServerSettings defaults.
    if (options.sessionTtlSeconds > 0) settings.sessionIdleSeconds = options.sessionTtlSeconds;
    if (options.wsAuthTimeoutSeconds > 0) settings.wsAuthTimeoutSeconds = options.wsAuthTimeoutSeconds;
    settings.turn.urls = options.turnUrls;
    if (!options.turnSecretFile.empty()) settings.turn.secret = loadTurnSecret(options.turnSecretFile);
    if (options.turnTtlSeconds > 0) settings.turn.credentialSeconds = options.turnTtlSeconds;
    // Runs after the URLs and secret are set, so it sees the final TURN settings.
    validateTurnSettings(settings.turn);
    // The main store and the chat stores open the same database file.
    const std::string database = (dir / "murmelo.db").string();
    AppServices app(settings, std::make_unique<SqliteStore>(database, options.dbBusyTimeoutMs),
                    openSqliteChatStores(database));
    // Outbound lookups run on their own thread, so a slow endpoint never holds a request worker.
    std::unique_ptr<TitleSource> titles;
    if (!options.linkPreviewEndpoint.empty()) {
      std::string error;
      auto endpoint = link_preview::parseEndpoint(options.linkPreviewEndpoint, error);
      titles = makeHttpsTitleSource(*endpoint);
      app.linkPreviews.setSource(std::move(*endpoint), *titles);
    }
    if (options.testClock) startTestClockControl();
    // Expired sessions are purged once, before any request is served.
    app.store->deleteExpiredSessions(nowSeconds());
    ListenAddress address{options.host, options.port};
    RunnerOptions runner;
    runner.workerThreads = options.workers;
    runner.ioThreads = options.ioThreads;
    runner.maxConnections = options.maxConnections;
    runner.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    runner.tlsCertFile = options.tlsCertFile;
    runner.tlsKeyFile = options.tlsKeyFile;
    // The metrics endpoint gets its own listener only when a metrics host is given.
    if (!options.metricsHost.empty()) runner.metrics = ListenAddress{options.metricsHost, options.metricsPort};
    return runServer(app, address, runner);
  } catch (const std::exception& e) {
    log::error("start_failed", {{"detail", e.what()}});
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  CliCommand command;
  try {
    command = parseCommandLine(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "murmelo-server: %s\n%s", e.what(), usageText().c_str());
    return 2;
  }
  // The database holds password and session hashes: files the server creates are for its account only.
  ::umask(077);
  // Runs before the switch, so even help and version output need it to succeed.
  if (!crypto::initialise()) {
    log::error("start_failed", {{"detail", "libsodium failed to initialise"}});
    return 1;
  }
  switch (command.kind) {
    case CliCommand::Kind::Help: std::printf("%s", usageText().c_str()); return 0;
    case CliCommand::Kind::Version: std::printf("murmelo-server %s\n", MURMELO_SERVER_VERSION); return 0;
    case CliCommand::Kind::CreateAdmin: return runCreateAdmin(command.createAdmin);
    case CliCommand::Kind::Serve: return serve(command.serve);
  }
  // Reached only if command.kind holds a value outside the four handled kinds.
  return 2;
}
