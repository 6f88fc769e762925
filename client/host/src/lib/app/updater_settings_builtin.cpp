// The updater settings of a shipped binary: fixed when it was built.
#include "app/packaged_config.h"

#ifndef MURMELO_UPDATE_ENDPOINT
#define MURMELO_UPDATE_ENDPOINT ""
#endif
#ifndef MURMELO_UPDATE_PUBKEY
#define MURMELO_UPDATE_PUBKEY ""
#endif

namespace murmelo {

UpdaterSettings configuredUpdaterSettings() {
  return {QStringLiteral(MURMELO_UPDATE_ENDPOINT), QStringLiteral(MURMELO_UPDATE_PUBKEY)};
}

}  // namespace murmelo
