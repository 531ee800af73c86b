// Auto-reset events on a futex word.
//
// A signal is one atomic store, plus one FUTEX_WAKE only when a thread
// sleeps on the event; a wait whose signal is already pending costs one
// atomic exchange. The transfer workers and the main thread hand every
// block over with one signal each way, so this is on the path between two
// transfers.
//
// Waits do not spin before they sleep. A worker that spins after its
// completion signal keeps its CPU busy, so the main thread it has just
// woken is put on another CPU, which is often idle; on a virtual machine
// waking an idle CPU takes tens of microseconds, far more than a sleeping
// worker costs, which leaves its CPU free for the main thread at once.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/linux/events.h"
#include "platform/platform.h"

namespace platform {

struct Event {
  // The futex word: 1 while signalled, 0 otherwise.
  std::atomic<std::uint32_t> signalled{0};
  // Threads that found no signal and sleep, or are about to, in the kernel.
  std::atomic<int> sleepers{0};
};

namespace {

void futexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeOne(std::atomic<std::uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

Event* createEvent() { return new (std::nothrow) Event; }

void signalEvent(Event* event) {
  if (!event) return;
  // The word is set before the sleepers are counted, and a waiter counts
  // itself before its last look at the word (all sequentially consistent):
  // so either the waiter sees the signal, or this sees the waiter and wakes
  // it. Signals do not add up: a second one before a wait changes nothing.
  event->signalled.store(1);
  if (event->sleepers.load() > 0) futexWakeOne(&event->signalled);
}

void resetEvent(Event* event) {
  if (!event) return;
  event->signalled.store(0);
}

void waitEvent(Event* event) {
  if (!event) return;
  // Taking the signal is the auto-reset: of several waiters only the one
  // whose exchange saw the 1 goes on.
  if (event->signalled.exchange(0, std::memory_order_acquire) != 0) return;
  event->sleepers.fetch_add(1);
  // FUTEX_WAIT returns at once when the word is no longer 0; a thread woken
  // for a signal that another waiter took first sleeps again.
  while (event->signalled.exchange(0) == 0) futexWait(&event->signalled, 0);
  event->sleepers.fetch_sub(1);
}

// The owners join every thread that waits on an event before they close it.
void closeEvent(Event* event) { delete event; }

namespace linux_layer {

int eventWaiterCount(Event* event) { return event->sleepers.load(); }

}  // namespace linux_layer
}  // namespace platform
