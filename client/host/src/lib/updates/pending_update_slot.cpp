/*
 * Guards the pending update with a mutex. If moving the update into the slot throws, the slot is
 * marked poisoned, and from then on both store and take refuse with the poisoned text.
 */
#include "updates/pending_update_slot.h"

#include <exception>

namespace murmelo {

QString PendingUpdateSlot::store(std::optional<UpdateManifest> update) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return poisonedText();
  try {
    update_ = std::move(update);
  } catch (const std::exception&) {
    poisoned_ = true;
    return poisonedText();
  }
  return {};
}

PendingUpdateSlot::Taken PendingUpdateSlot::take() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return {std::nullopt, poisonedText()};
  std::optional<UpdateManifest> update;
  // The swap leaves the slot empty before the result is returned.
  update.swap(update_);
  if (!update) return {std::nullopt, emptyText()};
  return {std::move(update), {}};
}

}  // namespace murmelo
