// The whole disk, used raw, for the quick counterfeit probe; and the journal
// that keeps the disk's own bytes on another device while the probe has
// overwritten them.
//
// Linux: a whole block device (/dev/sdb, /dev/mmcblk0, /dev/loop3) opened
// O_EXCL | O_DIRECT | O_SYNC by root. Windows: the physical disk that holds
// the drive letter given, every volume of it locked and dismounted for as
// long as it is open, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH.
// The checks on a transfer and the buffers are shared (raw_device_shared.cpp);
// the rest is in platform/linux/raw/ and platform/windows/raw/ (library
// korvel_platform_raw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RawDevice;  // owned by the caller: closeRawDevice

// Why a device was not opened. Nothing has been written to it then.
enum class RawRefusal {
  none,
  notFound,        // no such device
  notWholeDevice,  // a partition, a volume, a plain file: not the whole disk
  mounted,         // the disk or one of its partitions is mounted (detail: where)
  inUse,           // someone else has it open exclusively, or a lock failed
  systemDisk,      // the disk holds the running system
  notPermitted,    // not root / not administrator
  failed,          // any other failure (detail: the system's words)
};

struct RawOpen {
  RawDevice* device = nullptr;  // null unless refusal == none
  RawRefusal refusal = RawRefusal::none;
  std::string detail;
};

// Opens the whole disk named, exclusively, or says why not. The checks
// (whole disk, nothing of it mounted, not the system's disk) come before
// the exclusive open and are repeated after it.
RawOpen openRawDevice(const char* name);
// The disk a name stands for, the same text for every name of one disk
// (Linux: the block device's number, whatever path leads to it; Windows:
// the physical disk behind the letter), so that one disk named twice among
// several is told apart before either is opened. Empty when the name leads
// to no single disk; opening it then says why.
std::string rawDiskKey(const char* name);
// Unlocks (Windows: the volumes come back) and closes. Null is allowed.
void closeRawDevice(RawDevice* device);

struct RawFacts {
  std::uint64_t bytes = 0;          // the capacity the disk claims
  std::uint32_t sectorBytes = 512;  // logical sector: offsets, lengths align to it
  std::string identity;             // stable text naming this disk (model, serial,
                                    // bus ids); the journal checks it on restore
  std::string name;                 // as the user names it: /dev/sdb, E:
};
RawFacts rawDeviceFacts(const RawDevice* device);

// gone: the disk stopped answering or disappeared (ENODEV, ENXIO, ENOMEDIUM,
// a timeout; Windows ERROR_DEVICE_NOT_CONNECTED, ERROR_NOT_READY ...);
// failed: any other error of this transfer.
enum class RawIo { ok, failed, gone };

// Offsets and lengths are multiples of sectorBytes; buffers come from
// allocateRawBuffer (aligned for unbuffered transfers). Writes go through
// every cache of the system to the disk before they return.
RawIo readRaw(RawDevice* device, std::uint64_t offset, void* buffer, std::size_t bytes);
RawIo writeRaw(RawDevice* device, std::uint64_t offset, const void* buffer, std::size_t bytes);

void* allocateRawBuffer(std::size_t bytes);  // 4096-aligned, zeroed; null on failure
void freeRawBuffer(void* buffer);

// ---------------------------------------------------------------- journal

// The folder for probe journals, created (owner only) when missing:
// Linux $XDG_STATE_HOME/korvel, else $HOME/.local/state/korvel;
// Windows %LOCALAPPDATA%\Korvel.
struct JournalFolder {
  std::string path;       // empty when there is none:
  std::string wanted;     // ... the folder that could not be made; empty when no variable names one
  bool readOnly = false;  // ... it could not be made where it goes, which is read-only
};
JournalFolder probeStateFolder();

struct JournalFile;  // owned by the caller: closeJournal

// Creates a new journal (fails if the path exists) or opens an existing one
// for appending; owner-only permissions.
JournalFile* createJournal(const std::string& path);
JournalFile* openJournal(const std::string& path);
// Appends bytes at the end; durable on the journal's medium (fsync,
// FlushFileBuffers) before syncJournal returns true.
bool appendJournal(JournalFile* journal, const void* bytes, std::size_t length);
bool syncJournal(JournalFile* journal);
void closeJournal(JournalFile* journal);
// The whole content of a journal; false when it cannot be read.
bool readJournal(const std::string& path, std::string* content);
bool removeJournal(const std::string& path);
// The journals in the folder: its files named probe-*.journal, full paths,
// sorted. A journal is found by the disk its header names, whatever the
// disk was called when it was written.
std::vector<std::string> journalsIn(const std::string& folder);

// What the journal's folder can take, asked before the probe writes.
struct FolderRoom {
  bool readOnly = false;       // new files cannot be made there
  std::uint64_t freeBytes = 0;  // free for this user
};
FolderRoom journalFolderRoom(const std::string& folder);

// ---------------------------------------------------------------- stopping

// From the first call on, SIGINT, SIGTERM and SIGHUP (Windows: Ctrl+C,
// Ctrl+Break, the console closing) no longer end the process: they set a
// flag the probe polls, and it stops, restores and exits on its own.
void catchStopRequests();
bool stopRequested();

}  // namespace platform
