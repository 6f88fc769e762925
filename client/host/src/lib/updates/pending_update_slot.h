#pragma once
// The update found by the last successful check, kept between the check and
// the install. The lock is held only to store or take the handle, never while
// the network is used.

#include "updates/update_manifest.h"

#include <mutex>
#include <optional>

namespace murmelo {

class PendingUpdateSlot {
 public:
  // The texts the page shows when the slot cannot be used.
  static QString poisonedText() { return QStringLiteral("updater state lock poisoned"); }
  static QString emptyText() { return QStringLiteral("Нет подготовленного обновления. Сначала проверь обновления."); }

  // Replaces the content (nullopt empties the slot). Empty text on success.
  QString store(std::optional<UpdateManifest> update);

  struct Taken {
    std::optional<UpdateManifest> update;
    QString error;  // set when `update` is empty
  };
  // Takes the content out: the slot is empty afterwards, whatever the install
  // then does, so a failed install needs a new check.
  Taken take();

 private:
  std::mutex mutex_;
  std::optional<UpdateManifest> update_;
  // Set when a holder of the lock failed half-way; the content is then unknown.
  bool poisoned_ = false;
};

}  // namespace murmelo
