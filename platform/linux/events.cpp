// Auto-reset events: a mutex, a condition variable and a pending flag.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/linux/events.h"
#include "platform/platform.h"

namespace platform {

struct Event {
  std::mutex lock;
  std::condition_variable wakeup;
  bool signalled = false;
  int waiters = 0;
  Event* nextClosed = nullptr;
};

namespace {

// A closed event is never freed: a thread may still be blocked in it (the
// transfer workers wait forever), and destroying a mutex or condition
// variable under a waiter is undefined. Closed events stay reachable from
// this list until the process ends; a run closes only a handful.
std::atomic<Event*> closedEvents{nullptr};

}  // namespace

Event* createEvent() { return new (std::nothrow) Event; }

void signalEvent(Event* event) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> guard(event->lock);
    event->signalled = true;
  }
  event->wakeup.notify_one();
}

void resetEvent(Event* event) {
  if (!event) return;
  std::lock_guard<std::mutex> guard(event->lock);
  event->signalled = false;
}

void waitEvent(Event* event) {
  if (!event) return;
  std::unique_lock<std::mutex> guard(event->lock);
  ++event->waiters;
  event->wakeup.wait(guard, [event] { return event->signalled; });
  --event->waiters;
  // Auto-reset: the signal is used up by the one waiter it released.
  event->signalled = false;
}

void closeEvent(Event* event) {
  if (!event) return;
  Event* head = closedEvents.load(std::memory_order_relaxed);
  do event->nextClosed = head;
  while (!closedEvents.compare_exchange_weak(head, event, std::memory_order_release, std::memory_order_relaxed));
}

namespace linux_layer {

int eventWaiterCount(Event* event) {
  std::lock_guard<std::mutex> guard(event->lock);
  return event->waiters;
}

}  // namespace linux_layer
}  // namespace platform
