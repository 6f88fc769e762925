/*
 * A KeyWatcher that never observes anything: start always returns the reason it was built with,
 * and stop does nothing.
 */
#include "shortcuts/key_watcher.h"

namespace murmelo {
namespace {

class UnavailableKeyWatcher final : public KeyWatcher {
 public:
  explicit UnavailableKeyWatcher(QString reason) : reason_(std::move(reason)) {}
  QString start(KeyListener) override { return reason_; }
  void stop() override {}

 private:
  QString reason_;
};

}  // namespace

std::unique_ptr<KeyWatcher> makeUnavailableKeyWatcher(QString reason) {
  return std::make_unique<UnavailableKeyWatcher>(std::move(reason));
}

}  // namespace murmelo
