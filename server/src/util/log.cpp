#include "util/log.h"

#include <cstdio>
#include <mutex>

namespace murmelo::log {
namespace {
std::mutex outputMutex;
void write(const char* level, std::string_view message) {
  std::lock_guard lock(outputMutex);
  std::fprintf(stderr, "murmelo-server %s: %.*s\n", level, static_cast<int>(message.size()), message.data());
}
}  // namespace
void info(std::string_view message) { write("info", message); }
void error(std::string_view message) { write("error", message); }
}  // namespace murmelo::log
