#include "app/application.h"

#include "app/engine_switches.h"
#include "app/host_commands.h"
#include "app/host_page.h"
#include "app/host_windows.h"
#include "app/identity.h"
#include "app/idle_heap_trim.h"
#include "app/large_stack_thread.h"
#include "app/packaged_config.h"
#include "app/page_source.h"
#include "app/scene_renderer.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "app/tray.h"
#include "app/update_relaunch.h"
#include "app/web_profile.h"
#include "bridge/bridge_installer.h"
#include "bridge/bridge_script.h"
#include "bridge/command_dispatcher.h"
#include "bridge/host_bridge.h"
#include "launchers/launcher_refresh.h"
#include "murmelo_version.h"
#include "shortcuts/global_shortcuts.h"
#include "shortcuts/key_watcher.h"

#include <QApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>

namespace murmelo {
namespace {

constexpr int kFailSafeRevealMs = 8000;

void stopWith(const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); }

QIcon loadApplicationIcon(const QStringList& resources) {
  QIcon icon;
  for (const QString& resource : resources) icon.addFile(resource);
  return icon;
}

// The windows, the bridge and the tray: everything created once the event
// loop runs. Lives until the process ends.
class RunningHost {
 public:
  RunningHost(const PackagedConfig& config, CommandDispatcher& dispatcher, HostWindows& windows,
              GlobalShortcuts& shortcuts)
      : config_(config), dispatcher_(dispatcher), shortcuts_(shortcuts), windows_(windows) {}

  // Creates both windows and runs the set-up steps; false stops start-up.
  bool start(QString* error) {
    const QString bridgeScript = bridgeScriptSource();
    if (bridgeScript.isEmpty()) {
      *error = QStringLiteral("command bridge script missing");
      return false;
    }
    profile_ = createWebProfile({bridgeScript.toUtf8()}, qApp);

    auto* mainPage = new HostPage(HostPage::Role::Main, profile_);
    // The engine's channel transport only takes messages from the page's
    // main frame; the bridge adds that the document must be our own.
    bridge_ = std::make_unique<HostBridge>(dispatcher_, [mainPage] { return mainPage->showsAppDocument(); });
    if (!installBridge(*mainPage, *bridge_)) {
      *error = QStringLiteral("command bridge script missing");
      return false;
    }
    QObject::connect(mainPage, &HostPage::externalLinkRequested, mainPage,
                     [this](const QUrl& url) { openInBrowser(url); });
    QObject::connect(&shortcuts_, &GlobalShortcuts::shortcutEvent, bridge_.get(), &HostBridge::shortcutEvent);
    // A document that goes away (reload, navigation) takes its shortcuts with it.
    QObject::connect(mainPage, &QWebEnginePage::loadStarted, &shortcuts_, &GlobalShortcuts::unregisterAll);
    windows_.main = new HostWindow(config_.mainWindow, mainPage);
    windows_.splash = new HostWindow(config_.splashWindow, new HostPage(HostPage::Role::Splash, profile_));
    windows_.splash->setAttribute(Qt::WA_DeleteOnClose);
    // Start-up is over once the splash is gone; what it freed goes back to the system.
    QObject::connect(windows_.splash, &QObject::destroyed, qApp, &trimHeapSoon);
    windows_.splash->loadPage();
    windows_.splash->show();
    windows_.main->loadPage();

    // Launchers still pointing at an earlier version's path or icon are mended
    // off the event loop, so start-up never waits for the disk.
    startLauncherRefresh();
    // Runs on every start, also after an early finish_startup.
    QTimer::singleShot(kFailSafeRevealMs, qApp, [this] { failSafeReveal(windows_); });

    tray_ = HostTray::create({[this] { restoreMainWindow(windows_); }, [] { QCoreApplication::exit(0); }}, error);
    if (!tray_) return false;
    // The close handler lives in the main window itself: closing hides it.
    return true;
  }

  ~RunningHost() {
    tray_.reset();
    delete windows_.splash.data();
    delete windows_.main.data();
  }

 private:
  // Clicked web links take the same road as the page's own open_external_url.
  void openInBrowser(const QUrl& url) {
    const QJsonObject args{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
    dispatcher_.dispatch(
        QStringLiteral("open_external_url"), QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)),
        [](const QString&) { return ChannelSink(); },
        [](bool ok, const QString& payload) {
          if (!ok) std::fprintf(stderr, "Murmelo could not open a link: %s\n", qPrintable(payload));
        });
  }

  const PackagedConfig& config_;
  CommandDispatcher& dispatcher_;
  GlobalShortcuts& shortcuts_;
  QWebEngineProfile* profile_ = nullptr;
  std::unique_ptr<HostBridge> bridge_;
  std::unique_ptr<HostTray> tray_;
  HostWindows& windows_;
};

}  // namespace

int runHost(int argc, char** argv) {
  // One copy per user; a later start only wakes the running one, before
  // it connects to the display or starts the web engine.
  SingleInstance instance(SingleInstance::defaultSocketPath());
  if (instance.handOverToRunningCopy()) return 0;

  // The engine's start-up report is noise on the host's error output.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
  registerPageScheme();
  applyEngineSwitches();
  chooseSceneRenderer();
  QApplication::setApplicationName(QString::fromLatin1(identity::kProductName));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  QApplication::setDesktopFileName(QString::fromLatin1(identity::kApplicationId));
  QApplication app(argc, argv);
  // The main window hides on close and the splash goes away: the program
  // ends only through the tray.
  QApplication::setQuitOnLastWindowClosed(false);

  // A copy that started meanwhile wins; otherwise this one listens.
  if (instance.acquire() == SingleInstance::Role::HandedOver) return 0;
  exitCleanlyOnTerminationSignals(&app);

  // The command bridge's dispatcher and the catalogue of commands. The
  // platform facilities (notifications, sounds, links) come with the commands.
  // The global shortcuts start empty: the page registers its own.
  HostWindows windows;  // empty until the event loop runs
  GlobalShortcuts shortcuts(makePlatformKeyWatcher());
  CommandDispatcher dispatcher;
  const UpdaterSettings updater = configuredUpdaterSettings();
  UpdateRelaunch relaunch;
  registerHostCommands(dispatcher, windows, shortcuts,
                       std::make_shared<Updater>(relaunch.environment(updater.endpoint, updater.publicKey)));
  std::unique_ptr<RunningHost> host;

  // The packaged configuration, built on its own thread with a large stack.
  ConfigBuildResult built;
  if (!runOnThreadWithStack(kConfigThreadStack, [&] { built = buildPackagedConfig(updater); })) {
    stopWith(QStringLiteral("unable to create thread with 8MiB stack"));
    return 1;
  }
  if (!built.config) {
    stopWith(QStringLiteral("error while running Murmelo: %1").arg(built.error));
    return 1;
  }
  const PackagedConfig config = *built.config;
  QApplication::setWindowIcon(loadApplicationIcon(config.iconResources));

  // Windows and set-up steps, as soon as the event loop runs.
  bool setUpFailed = false;
  QTimer::singleShot(0, &app, [&] {
    host = std::make_unique<RunningHost>(config, dispatcher, windows, shortcuts);
    QString error;
    if (!host->start(&error)) {
      setUpFailed = true;
      stopWith(QStringLiteral("error while running Murmelo: %1").arg(error));
      QCoreApplication::exit(1);
    }
  });
  QObject::connect(&instance, &SingleInstance::secondStartRequested, &app, [&] { handleSecondStart(windows); });

  const int code = app.exec();
  if (code != 0 && !setUpFailed) stopWith(QStringLiteral("error while running Murmelo"));
  host.reset();
  relaunch.startPendingBinary(instance);
  return code;
}

}  // namespace murmelo
