// Only in the update test host: the end-to-end tests start a manifest server
// on a free loopback port and sign packages with a key made for the run, so
// the endpoint and key come from the environment. Shipped binaries are built
// with updater_settings_builtin.cpp instead and never read these variables.
#include "app/packaged_config.h"

#include <QProcessEnvironment>

namespace murmelo {

UpdaterSettings configuredUpdaterSettings() {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  return {env.value(QStringLiteral("MURMELO_TEST_UPDATE_ENDPOINT")),
          env.value(QStringLiteral("MURMELO_TEST_UPDATE_PUBKEY"))};
}

}  // namespace murmelo
