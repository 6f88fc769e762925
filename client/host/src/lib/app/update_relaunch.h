#pragma once
// The last step of an update: the installed binary starts once this process
// has closed its windows and let go of the single-instance lock, so the new
// copy becomes the running one instead of handing over to us.

#include "updates/updater.h"

#include <QString>

#include <memory>

namespace murmelo {

class SingleInstance;

class UpdateRelaunch {
 public:
  // The updater's environment for this process: the running version, the
  // user-level install it belongs to (if any), and a relaunch that ends the
  // event loop.
  UpdaterEnvironment environment(const QString& endpoint, const QString& publicKey);

  // After the event loop ended: starts the new binary if an update asked for it.
  void startPendingBinary(SingleInstance& instance);

 private:
  std::shared_ptr<QString> binary_ = std::make_shared<QString>();
};

}  // namespace murmelo
