#pragma once
// How the web views' frames reach the screen.

namespace murmelo {

// Must run after the engine switches are applied and before the
// application object exists.
void chooseSceneRenderer();

}  // namespace murmelo
