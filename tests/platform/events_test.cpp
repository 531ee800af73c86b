// Auto-reset events, joinable threads and the tick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/events.h"
#include "platform/platform.h"

using namespace platform;

namespace {

// Both members point to shared objects, so several threads can share one Waiter and one release
// counter.
struct Waiter {
  Event* event;
  std::atomic<int>* released;
};

// Thread body: blocks once on the event, then counts its own release.
void waitOnce(void* raw) {
  auto* waiter = static_cast<Waiter*>(raw);
  waitEvent(waiter->event);
  waiter->released->fetch_add(1);
}

// Polls until the condition holds; false after a generous deadline.
template <typename Condition>
bool eventually(Condition condition) {
  // Ten seconds turns a lost wake-up into a failure instead of a hang, and the 1 ms poll keeps
  // passing cases quick.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Events, SignalWithNoWaiterStaysPendingForOneWait) {
  Event* event = createEvent();
  ASSERT_NE(event, nullptr);
  signalEvent(event);
  signalEvent(event);  // signals do not add up
  waitEvent(event);    // returns at once

  std::atomic<int> released{0};
  Waiter waiter{event, &released};
  Thread* thread = startThread(waitOnce, &waiter);
  ASSERT_NE(thread, nullptr);
  // Waiting for the waiter count shows that the thread is blocked inside waitEvent. Then a zero
  // release count means the signal was used up, not that the thread had not started yet.
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 1; }));
  EXPECT_EQ(released.load(), 0) << "the pending signal was used up by the first wait";
  signalEvent(event);
  ASSERT_TRUE(eventually([&] { return released.load() == 1; }));
  joinThread(thread);
  closeEvent(event);
}

TEST(Events, ResetDropsAPendingSignal) {
  Event* event = createEvent();
  signalEvent(event);
  // The reset comes after a signal that no one has waited on, so only the reset can explain the
  // thread blocking below.
  resetEvent(event);
  std::atomic<int> released{0};
  Waiter waiter{event, &released};
  Thread* thread = startThread(waitOnce, &waiter);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 1; }));
  EXPECT_EQ(released.load(), 0);
  signalEvent(event);
  ASSERT_TRUE(eventually([&] { return released.load() == 1; }));
  joinThread(thread);
  closeEvent(event);
}

TEST(Events, EachSignalReleasesExactlyOneWaiter) {
  Event* event = createEvent();
  std::atomic<int> released{0};
  Waiter waiter{event, &released};
  Thread* threads[3];
  // All three threads share one Waiter, so released counts releases across all of them.
  for (Thread*& thread : threads) {
    thread = startThread(waitOnce, &waiter);
    ASSERT_NE(thread, nullptr);
  }
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 3; }));
  for (int expected = 1; expected <= 3; ++expected) {
    signalEvent(event);
    ASSERT_TRUE(eventually([&] { return released.load() == expected; }));
    // The pause gives a second waiter time to wake wrongly before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), expected) << "one signal released more than one waiter";
    // Each signal removes exactly one waiter from the count: 2, then 1, then 0.
    EXPECT_EQ(linux_layer::eventWaiterCount(event), 3 - expected);
  }
  for (Thread* thread : threads) joinThread(thread);
  closeEvent(event);
}

TEST(Threads, JoinWaitsForTheThreadsEnd) {
  // The transfer workers are stopped by a last request and joined before
  // their events are freed: the join must not return while one still runs.
  Event* event = createEvent();
  std::atomic<int> released{0};
  Waiter waiter{event, &released};
  Thread* thread = startThread(waitOnce, &waiter);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 1; }));
  signalEvent(event);
  joinThread(thread);
  EXPECT_EQ(released.load(), 1);
  // Right after the join no waiter is left, so the thread had left waitEvent before joinThread
  // returned.
  EXPECT_EQ(linux_layer::eventWaiterCount(event), 0);
  closeEvent(event);
}

void recordArgument(void* raw) { static_cast<std::atomic<int>*>(raw)->store(42); }

TEST(Threads, StartedThreadRunsWithItsArgument) {
  static std::atomic<int> seen{0};
  Thread* thread = startThread(recordArgument, &seen);
  ASSERT_NE(thread, nullptr);
  joinThread(thread);
  EXPECT_EQ(seen.load(), 42);
  // A null entry function gives no thread.
  EXPECT_EQ(startThread(nullptr, nullptr), nullptr);
}

TEST(Tick, CountsMillisecondsForward) {
  const std::uint32_t start = tickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // For example, start 0xFFFFFFF0 and end 0x22 give 0x32, which is 50.
  const std::uint32_t elapsed = tickCount() - start;  // wraps correctly in 32 bits
  EXPECT_GE(elapsed, 50u);
  // The upper bound rejects a tick running far faster than milliseconds, and 5000 leaves room for
  // a slow machine.
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
