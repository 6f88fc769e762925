#include "app/idle_heap_trim.h"

#include "platform/heap_trim.h"

#include <QCoreApplication>
#include <QTimer>

namespace murmelo {

namespace {

// The engine releases a hidden view's buffers, and the page finishes its
// first server round trips after the reveal, within this time.
constexpr int kSettleMs = 3000;

}  // namespace

void trimHeapSoon() { QTimer::singleShot(kSettleMs, qApp, returnFreedHeapToSystem); }

}  // namespace murmelo
