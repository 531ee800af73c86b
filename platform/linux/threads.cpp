// Detached threads and the millisecond tick.
#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

struct ThreadStart {
  void (*routine)(void*);
  void* argument;
};

void* runThread(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.routine(start.argument);
  return nullptr;
}

}  // namespace

bool startThread(void (*routine)(void*), void* argument) {
  if (!routine) return false;
  auto* start = new (std::nothrow) ThreadStart{routine, argument};
  if (!start) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int status = pthread_create(&thread, &attributes, runThread, start);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    delete start;
    return false;
  }
  return true;
}

std::uint32_t tickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t milliseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace platform
