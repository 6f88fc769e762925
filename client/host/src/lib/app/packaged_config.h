#pragma once
// Everything about the application that is fixed when it is built.

#include "app/window_table.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace murmelo {

struct UpdaterSettings {
  QString endpoint;   // manifest address, ends with /updates/latest.json
  QString publicKey;  // base64 of a minisign public key file; empty: updates off
};

struct PackagedConfig {
  QString productName;
  QString version;
  QString applicationId;
  QStringList iconResources;  // application icon in every packaged size
  WindowSpec mainWindow;
  WindowSpec splashWindow;
  UpdaterSettings updater;
};

struct ConfigBuildResult {
  std::optional<PackagedConfig> config;
  QString error;
};

// Assembles and checks the build-time settings. Pure: safe on any thread.
ConfigBuildResult buildPackagedConfig(const UpdaterSettings& updater);

// The updater settings this binary was configured with. Defined per binary
// (updater_settings_builtin.cpp), so that only a test build can take others.
UpdaterSettings configuredUpdaterSettings();

}  // namespace murmelo
