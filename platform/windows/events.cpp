// Auto-reset events and worker threads on the system's own primitives.
#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE asHandle(Event* event) { return reinterpret_cast<HANDLE>(event); }

struct ThreadStart {
  void (*routine)(void*);
  void* argument;
};

DWORD WINAPI runThread(LPVOID parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.routine(start.argument);
  return 0;
}

}  // namespace

Event* createEvent() {
  // Unnamed, auto-reset, not signalled; NULL on failure.
  return reinterpret_cast<Event*>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

void signalEvent(Event* event) { SetEvent(asHandle(event)); }

void resetEvent(Event* event) { ResetEvent(asHandle(event)); }

void waitEvent(Event* event) { WaitForSingleObject(asHandle(event), INFINITE); }

// The owners join every thread that waits on an event before they close it.
void closeEvent(Event* event) {
  if (event != nullptr) CloseHandle(asHandle(event));
}

Thread* startThread(void (*routine)(void*), void* argument) {
  if (routine == nullptr) return nullptr;
  ThreadStart* start = new (std::nothrow) ThreadStart{routine, argument};
  if (start == nullptr) return nullptr;
  HANDLE thread = CreateThread(nullptr, 0, runThread, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return nullptr;
  }
  return reinterpret_cast<Thread*>(thread);
}

void joinThread(Thread* thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}

std::uint32_t tickCount() { return GetTickCount(); }

}  // namespace platform
