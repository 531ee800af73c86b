// Auto-reset events, detached threads and the tick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/events.h"
#include "platform/platform.h"

using namespace platform;

namespace {

struct Waiter {
  Event* event;
  std::atomic<int>* released;
};

void waitOnce(void* raw) {
  auto* waiter = static_cast<Waiter*>(raw);
  waitEvent(waiter->event);
  waiter->released->fetch_add(1);
}

// Polls until the condition holds; false after a generous deadline.
template <typename Condition>
bool eventually(Condition condition) {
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
  ASSERT_TRUE(startThread(waitOnce, &waiter));
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 1; }));
  EXPECT_EQ(released.load(), 0) << "the pending signal was used up by the first wait";
  signalEvent(event);
  ASSERT_TRUE(eventually([&] { return released.load() == 1; }));
  closeEvent(event);
}

TEST(Events, ResetDropsAPendingSignal) {
  Event* event = createEvent();
  signalEvent(event);
  resetEvent(event);
  std::atomic<int> released{0};
  Waiter waiter{event, &released};
  ASSERT_TRUE(startThread(waitOnce, &waiter));
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 1; }));
  EXPECT_EQ(released.load(), 0);
  signalEvent(event);
  ASSERT_TRUE(eventually([&] { return released.load() == 1; }));
  closeEvent(event);
}

TEST(Events, EachSignalReleasesExactlyOneWaiter) {
  Event* event = createEvent();
  std::atomic<int> released{0};
  Waiter waiter{event, &released};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(startThread(waitOnce, &waiter));
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 3; }));
  for (int expected = 1; expected <= 3; ++expected) {
    signalEvent(event);
    ASSERT_TRUE(eventually([&] { return released.load() == expected; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), expected) << "one signal released more than one waiter";
    EXPECT_EQ(linux_layer::eventWaiterCount(event), 3 - expected);
  }
  closeEvent(event);
}

TEST(Events, CloseWhileAThreadIsBlockedIsSafe) {
  // The transfer workers stay blocked on their request event when the
  // program ends; closing it under them must not free what they wait on.
  Event* event = createEvent();
  static std::atomic<int> released{0};
  static Waiter waiter{nullptr, &released};
  waiter.event = event;
  ASSERT_TRUE(startThread(waitOnce, &waiter));
  ASSERT_TRUE(eventually([&] { return linux_layer::eventWaiterCount(event) == 1; }));
  closeEvent(event);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released.load(), 0);
}

void recordArgument(void* raw) { static_cast<std::atomic<int>*>(raw)->store(42); }

TEST(Threads, StartedThreadRunsWithItsArgument) {
  static std::atomic<int> seen{0};
  ASSERT_TRUE(startThread(recordArgument, &seen));
  EXPECT_TRUE(eventually([&] { return seen.load() == 42; }));
  EXPECT_FALSE(startThread(nullptr, nullptr));
}

TEST(Tick, CountsMillisecondsForward) {
  const std::uint32_t start = tickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::uint32_t elapsed = tickCount() - start;  // wraps correctly in 32 bits
  EXPECT_GE(elapsed, 50u);
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
