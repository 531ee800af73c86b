// SIGINT, SIGTERM and SIGHUP turned into a request the probe polls: it must
// put the disk's bytes back before it ends, so no signal may end it on the
// spot. The handler only sets a flag, which is safe in a handler.
#include <signal.h>

#include <atomic>

#include "platform/raw_device.h"

namespace platform {
namespace {

std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void noteStop(int) { stopFlag.store(true, std::memory_order_relaxed); }

}  // namespace

void catchStopRequests() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a transfer under way finishes; the probe sees the flag
  // between transfers.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

bool stopRequested() { return stopFlag.load(std::memory_order_relaxed); }

}  // namespace platform
