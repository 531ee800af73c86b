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

void closeEvent(Event*) {
  // The workers wait on their request events for as long as the process
  // lives, and closing a handle that a wait is pending on is undefined; the
  // handles go with the process, which ends right after the closing steps.
}

bool startThread(void (*routine)(void*), void* argument) {
  ThreadStart* start = new (std::nothrow) ThreadStart{routine, argument};
  if (start == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 0, runThread, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  CloseHandle(thread);  // never joined
  return true;
}

std::uint32_t tickCount() { return GetTickCount(); }

}  // namespace platform
