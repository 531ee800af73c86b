// Ctrl+C, Ctrl+Break and the console closing turned into a request the
// probe polls: it must put the disk's bytes back before it ends. For Ctrl+C
// and Ctrl+Break the handler returns at once and the process goes on. When
// the console closes (or the user logs off, or the system shuts down) the
// process ends as soon as the handler returns, so the handler holds on
// while the probe restores and ends the process itself; Windows allows a
// few seconds for that.
#include <windows.h>

#include <atomic>

#include "platform/raw_device.h"

namespace platform {
namespace {

std::atomic<bool> stopFlag{false};

BOOL WINAPI noteStop(DWORD event) {
  stopFlag.store(true);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default:
      Sleep(INFINITE);  // the probe's own exit ends the process
      return TRUE;
  }
}

}  // namespace

void catchStopRequests() {
  static std::atomic<bool> caught{false};
  if (!caught.exchange(true)) SetConsoleCtrlHandler(noteStop, TRUE);
}

bool stopRequested() { return stopFlag.load(); }

}  // namespace platform
