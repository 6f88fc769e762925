/*
 * Runs a job synchronously on a POSIX thread with a chosen stack size, blocking the caller until
 * the job finishes.
 */
#include "app/large_stack_thread.h"

#include <pthread.h>

namespace murmelo {
namespace {

void* runJob(void* job) {
  (*static_cast<const std::function<void()>*>(job))();
  return nullptr;
}

}  // namespace

bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A size the platform rejects stops here without creating a thread, so false always means the
  // job never ran.
  const bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
  pthread_t thread{};
  const bool started =
      sized && pthread_create(&thread, &attributes, runJob, const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace murmelo
