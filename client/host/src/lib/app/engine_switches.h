#pragma once
// Engine switches the host always needs, whatever the user's own
// QTWEBENGINE_CHROMIUM_FLAGS hold.

namespace murmelo {

// Must run before the web engine starts (before the first profile or page).
void applyEngineSwitches();

// The engine was told to rasterise and composite on the processor.
bool engineRunsWithoutGpu();

}  // namespace murmelo
