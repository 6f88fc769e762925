#pragma once
// Hands the host's freed heap pages back to the system.

namespace murmelo {

// Start-up (the engine's set-up, every page asset decompressed once) leaves
// megabytes freed but still held by the allocator; the allocator keeps them
// for reuse unless told otherwise. Cheap enough for idle moments.
void returnFreedHeapToSystem();

}  // namespace murmelo
