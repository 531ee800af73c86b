// Report and chart files. A path that leads to a file on a disk (or to
// nothing yet) gets the whole new content in a temporary file beside it,
// flushed, then moved over it, so a reader sees the old file or the whole
// new one. A path to a device (NUL, CON) or a pipe is written as it is;
// one to a volume or disk (\\.\E:, \\.\PhysicalDrive1) is never written.
//
// Ctrl-C, Ctrl-Break or closing the console while the temporary file
// exists: the console's handler thread waits for the write to end, removes
// what is left of the temporary file, and lets the process end as it
// would have. Files are written one at a time, whichever thread writes
// them (the drives tested at once save their records from their own
// threads), and the handler is added once per process, at the first
// write: a writer that added or removed it while holding the lock the
// handler waits for could wait for the console's own lock, which the
// handler's thread holds while it calls the handlers.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

CRITICAL_SECTION temporaryLock;
INIT_ONCE lockReady = INIT_ONCE_STATIC_INIT;
char temporaryName[MAX_PATH * 4];
bool temporaryExists = false;

BOOL WINAPI removeTemporaryOnExit(DWORD) {
  EnterCriticalSection(&temporaryLock);
  if (temporaryExists) DeleteFileA(temporaryName);
  temporaryExists = false;
  LeaveCriticalSection(&temporaryLock);
  return FALSE;  // the next handler, in the end the system's: the process ends
}

BOOL CALLBACK prepareLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&temporaryLock);
  SetConsoleCtrlHandler(removeTemporaryOnExit, TRUE);
  return TRUE;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string fullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return length == 0 || length >= sizeof full ? path : std::string(full, length);
}

// The device namespace: names of the console, NUL, pipes, and of volumes
// and disks.
bool isDeviceName(const std::string& full) {
  return full.rfind("\\\\.\\", 0) == 0 || full.rfind("\\\\?\\", 0) == 0;
}

bool isStreamDevice(const std::string& full) {
  const std::string name = upper(full.substr(4));
  if (name.rfind("PIPE\\", 0) == 0) return true;
  for (const char* device : {"NUL", "CON", "CONOUT$", "CONERR$", "PRN", "AUX"}) {
    if (name == device) return true;
  }
  return (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name.size() == 4 &&
         std::isdigit(static_cast<unsigned char>(name[3]));
}

std::string systemReason(DWORD error) {
  char text[512] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  return length ? std::string(text, length) : "error " + std::to_string(error);
}

OutputWrite failure(DWORD error) {
  OutputWrite outcome;
  outcome.reason = systemReason(error);
  return outcome;
}

bool writeAll(HANDLE file, const std::string& content) {
  std::size_t written = 0;
  while (written < content.size()) {
    DWORD moved = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 20));
    if (!WriteFile(file, content.data() + written, chunk, &moved, nullptr) || moved == 0) return false;
    written += moved;
  }
  return true;
}

std::string lastPart(const std::string& full) {
  const std::size_t slash = full.find_last_of("\\/");
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  // "FILE:stream" names a stream of FILE.
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(0, colon);
}

}  // namespace

// Drives are named by their letters, which the caller tells apart; a
// folder where a volume is mounted is not told here.
bool namesMountOrDisk(const std::string& path) {
  const std::string full = fullPath(path);
  return isDeviceName(full) && !isStreamDevice(full);
}

OutputTarget examineOutputTarget(const std::string& path) {
  OutputTarget target;
  const std::string full = fullPath(path);
  target.name = lastPart(full);
  target.identity = "path " + upper(full);
  if (isDeviceName(full)) {
    target.kind = isStreamDevice(full) ? OutputKind::Stream : OutputKind::BlockDevice;
    return target;
  }
  const DWORD attributes = GetFileAttributesA(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return target;
  target.kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? OutputKind::Folder : OutputKind::Regular;
  HANDLE file = CreateFileA(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information)) {
      target.identity = "file " + std::to_string(information.dwVolumeSerialNumber) + ":" +
                        std::to_string(information.nFileIndexHigh) + ":" + std::to_string(information.nFileIndexLow);
    }
    CloseHandle(file);
  }
  return target;
}

namespace {

std::atomic<bool> holdingEvents{false};
std::atomic<const char*> heldEvent{nullptr};
std::atomic<bool> holderAdded{false};

// Runs on the console's handler thread. The first Ctrl+C or Ctrl+Break is
// kept for the run, and a write under way goes on to its end; a second
// one, and the console closing, go on to the next handlers
// (removeTemporaryOnExit waits for a write under way and removes what is
// left of it) and in the end to the system's, which ends the process.
BOOL WINAPI holdConsoleEvent(DWORD event) {
  if (!holdingEvents.load()) return FALSE;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const char* none = nullptr;
  return heldEvent.compare_exchange_strong(none, event == CTRL_C_EVENT ? "Ctrl+C" : "Ctrl+Break") ? TRUE : FALSE;
}

}  // namespace

void holdEndingSignals() {
  heldEvent.store(nullptr);
  holdingEvents.store(true);
  if (!holderAdded.exchange(true)) SetConsoleCtrlHandler(holdConsoleEvent, TRUE);
}

void releaseEndingSignals() {
  holdingEvents.store(false);
  heldEvent.store(nullptr);
}

const char* heldEndingSignal() { return heldEvent.load(); }

void endAsHeldSignal() {
  if (heldEvent.load() == nullptr) return;
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Windows names its console streams as devices (CONOUT$), which are opened
// and written as they are: no descriptor of this process is handed over.
OutputWrite writeOutputFile(const std::string& path, const std::string& content, int /*ownDescriptor*/) {
  if (path.empty()) return failure(ERROR_PATH_NOT_FOUND);
  const std::string full = fullPath(path);
  if (isDeviceName(full)) {
    if (!isStreamDevice(full)) {
      OutputWrite refused;
      refused.reason = "a volume or disk, which is never written";
      return refused;
    }
    HANDLE device = CreateFileA(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return failure(GetLastError());
    const bool wrote = writeAll(device, content);
    const DWORD error = GetLastError();
    CloseHandle(device);
    if (!wrote) return failure(error);
    return {true, {}};
  }
  const DWORD attributes = GetFileAttributesA(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return failure(ERROR_DIRECTORY);
  }

  const std::size_t slash = full.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : full.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  const std::string temporary = folder + name.substr(0, 200) + ".tmp" + std::to_string(GetCurrentProcessId());
  InitOnceExecuteOnce(&lockReady, prepareLock, nullptr, nullptr);
  EnterCriticalSection(&temporaryLock);
  temporaryName[temporary.copy(temporaryName, sizeof temporaryName - 1)] = '\0';
  temporaryExists = true;

  DWORD error = 0;
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    if (!writeAll(file, content) || !FlushFileBuffers(file)) error = GetLastError();
    CloseHandle(file);
    if (error == 0 &&
        !MoveFileExA(temporary.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
    }
    if (error != 0) DeleteFileA(temporary.c_str());
  }
  temporaryExists = false;
  LeaveCriticalSection(&temporaryLock);
  if (error != 0) return failure(error);
  return {true, {}};
}

}  // namespace platform
