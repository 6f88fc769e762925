// The data directory and the server key file inside it.
#pragma once
#include <string>

namespace murmelo {

// Creates the directory (mode 0700) when missing. Throws std::runtime_error on failure.
void ensureDataDir(const std::string& dir);
// Reads the key (48 lowercase hex characters); when the file does not exist and create is set, writes a
// fresh random key with mode 0600 first. Throws std::runtime_error with a message for the operator.
std::string loadServerKey(const std::string& path, bool create);
// Reads the TURN shared secret (the file's first line, at least 16 characters). Throws std::runtime_error.
std::string loadTurnSecret(const std::string& path);

}  // namespace murmelo
