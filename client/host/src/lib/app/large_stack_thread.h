#pragma once
// Runs one job on a fresh thread with a stack of a given size and waits for it.

#include <cstddef>
#include <functional>

namespace murmelo {

inline constexpr std::size_t kConfigThreadStack = 8u * 1024u * 1024u;

// False when the thread could not be created; the job then never ran.
bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job);

}  // namespace murmelo
