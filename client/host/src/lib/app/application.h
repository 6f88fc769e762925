#pragma once
// The host process from start to exit.

namespace murmelo {

// Returns the process exit code.
int runHost(int argc, char** argv);

}  // namespace murmelo
