// Events and threads under the load the transfer workers put on them: a
// long run of hand-overs between two threads, and the scheduling settings
// a started thread takes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"

using namespace platform;

namespace {

// Mirrors the protocol of a pass: one side requests, the other does the
// work and reports done, with exactly one request outstanding. The payload
// is a plain int: the events alone must order its writes and reads (a
// missing release or acquire shows under ThreadSanitizer).
struct HandOver {
  Event* request = nullptr;
  Event* done = nullptr;
  int payload = 0;
  int rounds = 0;
  std::atomic<bool> workerFinished{false};
};

void answerRequests(void* raw) {
  auto* handOver = static_cast<HandOver*>(raw);
  for (int round = 0; round < handOver->rounds; ++round) {
    waitEvent(handOver->request);
    handOver->payload += 1;
    signalEvent(handOver->done);
  }
  handOver->workerFinished.store(true);
}

TEST(HandOver, EveryRequestIsAnsweredAndItsDataSeen) {
  // A lost wake-up leaves one side asleep for good: the run then misses the
  // deadline instead of hanging the suite.
  static HandOver handOver;
  handOver.request = createEvent();
  handOver.done = createEvent();
  ASSERT_NE(handOver.request, nullptr);
  ASSERT_NE(handOver.done, nullptr);
  handOver.rounds = 20000;
  std::atomic<bool> mainFinished{false};
  int mismatches = 0;
  std::thread requester([&] {
    for (int round = 0; round < handOver.rounds; ++round) {
      handOver.payload += 1;
      signalEvent(handOver.request);
      waitEvent(handOver.done);
      if (handOver.payload != 2 * (round + 1)) ++mismatches;
    }
    mainFinished.store(true);
  });
  Thread* worker = startThread(answerRequests, &handOver);
  ASSERT_NE(worker, nullptr);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(mainFinished.load() && handOver.workerFinished.load()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!mainFinished.load() || !handOver.workerFinished.load()) {
    requester.detach();  // blocked for good; the process ends with it
    FAIL() << "a hand-over was lost";
  }
  requester.join();
  joinThread(worker);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(handOver.payload, 2 * handOver.rounds);
}

void recordNiceValue(void* raw) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  static_cast<std::atomic<int>*>(raw)->store(errno == 0 ? nice : -100);
}

TEST(Threads, StartedThreadKeepsTheNiceValueOfItsCreator) {
  // A started thread changes its own scheduling slice; that must not reset
  // a nice value the user gave the program (nice korvel ...).
  static std::atomic<int> seen{-99};
  std::thread creator([] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 7), 0);
    Thread* thread = startThread(recordNiceValue, &seen);
    ASSERT_NE(thread, nullptr);
    joinThread(thread);
  });
  creator.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.load() == -99 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(seen.load(), 7);
}

}  // namespace
