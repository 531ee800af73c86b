// Joinable threads and the millisecond tick.
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

struct ThreadStart {
  void (*routine)(void*);
  void* argument;
};

// The kernel's scheduling attributes as sched_setattr(2) and
// sched_getattr(2) take them; the C library of the systems we build on
// declares neither the calls nor the record.
struct SchedulingAttributes {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;  // for the fair class: the slice, in ns
  std::uint64_t deadline;
  std::uint64_t period;
  std::uint32_t utilizationMin;
  std::uint32_t utilizationMax;
};

// The shortest slice the fair scheduler accepts.
constexpr std::uint64_t kShortSliceNs = 100'000;

// The threads started here are the transfer workers: each runs a few
// microseconds per block, between a request from the main thread and the
// transfer it hands to the kernel. Woken on the CPU where the main thread
// is busy generating or checking the next block, a thread with the default
// slice may wait for the main thread to block before it runs, and the drive
// waits with it. A short slice lets the wake-up take the CPU at once
// (kernels from 6.12 on; older ones ignore the slice). Policy and nice
// value stay as they are. A refusal changes nothing, so it is not reported.
void takeShortSlice() {
  SchedulingAttributes attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return;
  if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH) return;
  attributes.size = sizeof attributes;
  attributes.flags = 0;
  attributes.runtime = kShortSliceNs;
  syscall(SYS_sched_setattr, 0, &attributes, 0);
}

void* runThread(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  takeShortSlice();
  start.routine(start.argument);
  return nullptr;
}

}  // namespace

struct Thread {
  pthread_t thread;
};

Thread* startThread(void (*routine)(void*), void* argument) {
  if (!routine) return nullptr;
  std::unique_ptr<ThreadStart> start(new (std::nothrow) ThreadStart{routine, argument});
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread{});
  if (!start || !thread) return nullptr;
  // The new thread starts with SIGINT, SIGTERM and SIGHUP blocked, so that
  // they reach the main thread: a handler there (output_file.cpp) must not
  // run beside the code it cleans up after. Their default action ends the
  // whole process all the same.
  sigset_t ending, before;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int status = pthread_create(&thread->thread, nullptr, runThread, start.get());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (status != 0) return nullptr;
  start.release();  // the thread frees it
  return thread.release();
}

void joinThread(Thread* thread) {
  if (!thread) return;
  pthread_join(thread->thread, nullptr);
  delete thread;
}

std::uint32_t tickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t milliseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace platform
