#pragma once
// The program's update service behind fetch_update and install_update: the
// check fills the pending slot, the install takes it, downloads with progress
// events, verifies, unpacks beside the running version, switches `current`
// and hands over to the new binary.

#include "bridge/host_command.h"
#include "updates/pending_update_slot.h"
#include "updates/user_install.h"

#include <QString>

#include <functional>
#include <optional>

namespace murmelo {

struct UpdaterEnvironment {
  QString endpoint;   // manifest address
  QString publicKey;  // base64 of the minisign public key file; empty: no updates in this build
  QString currentVersion;
  std::optional<UserInstall> install;  // nullopt: installed by the system's package manager
  // Starts `binary` once this process has let go of its single-instance lock,
  // and ends this process. Called from a pool thread.
  std::function<void(const QString& binary)> relaunch;
};

class Updater {
 public:
  explicit Updater(UpdaterEnvironment environment) : env_(std::move(environment)) {}

  // The update description, or null when nothing newer is offered.
  CommandOutcome check();
  // Sends Started, Progress and Finished on `events` while downloading.
  CommandOutcome install(const ChannelSink& events);

 private:
  QString unavailableText() const;

  UpdaterEnvironment env_;
  PendingUpdateSlot slot_;
};

}  // namespace murmelo
