// Stop requests: once caught, SIGINT, SIGTERM and SIGHUP set the flag and
// the process goes on. Each case runs in a child of its own, as the flag
// stays set for the rest of a process.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/raw_device.h"

namespace {

TEST(StopRequests, EndingSignalsOnlySetTheFlag) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (platform::stopRequested()) _exit(10);
      platform::catchStopRequests();
      if (platform::stopRequested()) _exit(11);
      kill(getpid(), signalNumber);
      // Delivered to this thread before kill returns; still running here.
      _exit(platform::stopRequested() ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signalNumber << " ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << signalNumber;
  }
}

// A request that comes while the probe waits in a system call does not
// break that call off: the transfer ends, then the flag is seen.
TEST(StopRequests, ACallUnderWayIsNotBrokenOff) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    platform::catchStopRequests();
    if (write(fromChild[1], "r", 1) != 1) _exit(2);
    char byte = 0;
    const ssize_t got = read(toChild[0], &byte, 1);
    _exit(got == 1 && byte == 'x' && platform::stopRequested() ? 0 : 1);
  }
  close(toChild[0]);
  close(fromChild[1]);
  char ready = 0;
  ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
  // The child waits in read(); the signals land there.
  for (int round = 0; round < 20; ++round) {
    kill(child, round % 2 ? SIGTERM : SIGINT);
    usleep(2000);
  }
  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  close(toChild[1]);
  close(fromChild[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "a signal ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
#endif
