// Report and chart files. A path that leads to a regular file (or to
// nothing yet) gets the whole new content in a temporary file beside it,
// flushed, then renamed over it, so a reader sees the old file or the whole
// new one; a link there stays and the file it leads to is replaced. A path
// that leads to a character device, a FIFO or a socket is written as it is:
// renaming over it would put a regular file in the place of /dev/null or
// of a pipe a script reads from.
//
// SIGINT, SIGTERM or SIGHUP while the temporary file exists remove it
// before the process ends as those signals end it. The workers block these
// signals (threads.cpp), so the handler runs on the main thread, the one
// that writes here, and never beside it. While a run holds those signals
// back (holdEndingSignals), a write under way is let finish: the run sees
// the signal after it and writes its last files before it ends.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

char temporaryName[PATH_MAX + 1];
volatile sig_atomic_t temporaryExists = 0;
struct sigaction previousActions[3];
bool handled[3];

volatile sig_atomic_t heldSignal = 0;
struct sigaction actionsBeforeHold[3];
bool holding[3];

// The first ending signal is kept for the run; the actions from before
// come back, so that a second one ends the process at once.
void holdSignal(int signalNumber) {
  const int savedError = errno;
  if (heldSignal == 0) heldSignal = signalNumber;
  for (int i = 0; i < 3; ++i) {
    if (holding[i]) sigaction(kEndingSignals[i], &actionsBeforeHold[i], nullptr);
  }
  errno = savedError;
}

void removeTemporaryAndEnd(int signalNumber) {
  const int savedError = errno;
  if (temporaryExists) unlink(temporaryName);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  // Blocked while this handler runs: delivered, with its default action,
  // as soon as the handler returns.
  raise(signalNumber);
  errno = savedError;
}

// From before the temporary file is made until it is renamed or removed.
void guardTemporary(const std::string& name) {
  std::strncpy(temporaryName, name.c_str(), PATH_MAX);
  temporaryName[PATH_MAX] = '\0';
  temporaryExists = 1;
  struct sigaction guard {};
  guard.sa_handler = removeTemporaryAndEnd;
  sigemptyset(&guard.sa_mask);
  for (int signalNumber : kEndingSignals) sigaddset(&guard.sa_mask, signalNumber);
  for (int i = 0; i < 3; ++i) {
    handled[i] = false;
    if (sigaction(kEndingSignals[i], nullptr, &previousActions[i]) != 0) continue;
    // A signal this process ignores (a background job's SIGINT) ends
    // nothing and stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    // Held for the run: the run's last write follows this one.
    if (previousActions[i].sa_handler == holdSignal) continue;
    handled[i] = sigaction(kEndingSignals[i], &guard, nullptr) == 0;
  }
}

void releaseTemporary() {
  for (int i = 0; i < 3; ++i) {
    if (handled[i]) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  }
  temporaryExists = 0;
}

OutputWrite failure(int error) {
  OutputWrite outcome;
  outcome.reason = std::strerror(error);
  return outcome;
}

int writeAll(int fd, const std::string& content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = write(fd, content.data() + written, content.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return count < 0 ? errno : EIO;
    }
  }
  return 0;
}

// Writes everything to an open descriptor. A reader that goes away (a
// pipe) gives an error, not the end of the process.
int writeToDescriptor(int fd, const std::string& content) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  const bool wasBlocked = pthread_sigmask(SIG_BLOCK, &pipeSignal, &before) == 0 && sigismember(&before, SIGPIPE);
  const int error = writeAll(fd, content);
  if (error == EPIPE && !wasBlocked) {
    // The SIGPIPE of this write is pending on this thread: taken here so
    // that unblocking it does not end the process.
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

// A device, FIFO or socket: opened as it is and written. A FIFO without a
// reader fails at once instead of holding the run until one comes.
OutputWrite writeInPlace(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failure(errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int error = writeToDescriptor(fd, content);
  close(fd);
  if (error != 0) return failure(error);
  return {true, {}};
}

// The temporary file's guard is one per process, as the signals are: runs
// of several drives at once, each on its own thread, write their files one
// after the other.
std::mutex replacing;

OutputWrite replaceWhole(const std::string& finalPath, const std::string& content) {
  const std::lock_guard<std::mutex> oneAtATime(replacing);
  const std::size_t slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  // Short enough to fit wherever the final name fits: a long name is cut.
  const std::string temporary =
      folder + "." + name.substr(0, 200) + ".tmp" + std::to_string(getpid());
  guardTemporary(temporary);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int error = errno;
    releaseTemporary();
    return failure(error);
  }
  int error = writeAll(fd, content);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), finalPath.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  releaseTemporary();
  if (error != 0) return failure(error);
  return {true, {}};
}

}  // namespace

void holdEndingSignals() {
  heldSignal = 0;
  struct sigaction hold {};
  hold.sa_handler = holdSignal;
  sigemptyset(&hold.sa_mask);
  for (int signalNumber : kEndingSignals) sigaddset(&hold.sa_mask, signalNumber);
  // A transfer or a wait under way goes on; the run looks between blocks.
  hold.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    holding[i] = false;
    if (sigaction(kEndingSignals[i], nullptr, &actionsBeforeHold[i]) != 0) continue;
    if (actionsBeforeHold[i].sa_handler == SIG_IGN) continue;
    holding[i] = sigaction(kEndingSignals[i], &hold, nullptr) == 0;
  }
}

void releaseEndingSignals() {
  for (int i = 0; i < 3; ++i) {
    struct sigaction current {};
    if (holding[i] && sigaction(kEndingSignals[i], nullptr, &current) == 0 && current.sa_handler == holdSignal) {
      sigaction(kEndingSignals[i], &actionsBeforeHold[i], nullptr);
    }
    holding[i] = false;
  }
  heldSignal = 0;
}

const char* heldEndingSignal() {
  switch (heldSignal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return nullptr;
  }
}

void endAsHeldSignal() {
  const int signalNumber = heldSignal;
  if (signalNumber == 0) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

OutputWrite writeOutputFile(const std::string& path, const std::string& content, int ownDescriptor) {
  // One of this process's own streams: written through its descriptor, at
  // its own position (standard output redirected to a file takes the
  // report after the console's text), whatever it leads to.
  if (ownDescriptor >= 0) {
    std::fflush(nullptr);
    if (fcntl(ownDescriptor, F_GETFD) < 0) return failure(errno);
    if (const int error = writeToDescriptor(ownDescriptor, content); error != 0) return failure(error);
    return {true, {}};
  }
  if (path.empty()) return failure(ENOENT);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return failure(errno);
    return replaceWhole(path, content);
  }
  if (S_ISDIR(info.st_mode)) return failure(EISDIR);
  if (S_ISBLK(info.st_mode)) {
    OutputWrite refused;
    refused.reason = "a block device, which is never written";
    return refused;
  }
  if (!S_ISREG(info.st_mode)) return writeInPlace(path, content);
  // The file the path leads to, links followed, is the one replaced.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return failure(errno);
  const std::string finalPath = resolved;
  std::free(resolved);
  return replaceWhole(finalPath, content);
}

}  // namespace platform
