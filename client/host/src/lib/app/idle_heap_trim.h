#pragma once
// Returns the heap freed by a finished step (start-up, hiding to the tray) to
// the system once the engine has let go of what that step used.

namespace murmelo {

void trimHeapSoon();

}  // namespace murmelo
