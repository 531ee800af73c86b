// An in-memory stand-in for the platform layer, linked into the engine's
// tests in place of the Linux layer.
//
// Volumes are keyed by drive letter. Free space falls by 1 MiB for every
// block a file holds. Blocks of the test stream are kept as their first and
// last four words, from which the whole block is regenerated on read, so
// volumes of thousands of MiB cost a few dozen bytes per block; partial
// blocks and deliberately damaged blocks are kept byte for byte.
//
// Determinism: the clock advances only when the main thread's wait on an
// event named by markTransferDone returns, and the free space it reports
// leaves out a write the main thread has not yet seen completed, so counts,
// speeds and times do not depend on how the threads are scheduled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// Ordinals count from 0 over all calls of that kind since the last reset.
struct Faults {
  std::int64_t failWriteAt = -1;   // that write fails, not as full
  std::int64_t refuseWriteAt = -1;  // the drive refuses that write (an I/O error)
  std::int64_t failReadAt = -1;    // that read fails
  std::int64_t shortReadAt = -1;   // that read moves half a block
  // A write that would make the volume hold more blocks than this is refused
  // as full, while the free space still shows room.
  std::int64_t refuseWritesBeyondBlocks = -1;
  std::vector<std::int64_t> flipBitInWrites;  // these writes store a flipped bit
  std::int64_t failFreeSpaceAt = -1;          // that free-space query fails
  std::int64_t failThreadStartAt = -1;        // that thread cannot be started
  bool driveInUse = false;                    // another run holds every drive
  char systemVolume = 0;                      // the drive letter the running system lives on
  bool cacheCannotBeDropped = false;          // a verify may be answered from memory
  bool cacheStuck = false;                    // the same, and being root would not help
  bool writeBackRefused = false;              // every flush before a verify or a sample fails
  std::string cannotOpen;    // a file name no open accepts, "E:\KRV00002.BIN"
  std::string refuseCreateAsFull;  // a file name whose creation is refused: no room
  std::string refuseCreateByDrive;  // a file name whose creation the drive refuses (an I/O error)
  std::string cannotRemove;  // a file name no removal accepts
  std::string cannotSave;    // a report path whose writes fail ("No space left on device")
  // SIGTERM comes once this many writes, or reads, have been made; while
  // the run holds ending signals it is held for it.
  std::int64_t endingSignalAfterWrites = -1;
  std::int64_t endingSignalAfterReads = -1;
  // Before that read, the named file is cut to shrinkToBytes (a file that
  // shrinks while it is verified).
  std::int64_t shrinkAtRead = -1;
  std::string shrinkFile;
  std::uint64_t shrinkToBytes = 0;
};

// No volumes, no faults, the clock at 0 and standing still.
void reset();

// A volume of capacityBytes. keptBlocks non-zero makes a drive that claims
// the capacity but keeps only that many blocks: block addresses wrap around
// and later writes overwrite earlier blocks.
void addVolume(char letter, std::uint64_t capacityBytes, std::uint64_t keptBlocks = 0);

void setFaults(const Faults& faults);

// The tick starts at startTick and advances by msPerTransfer each time the
// main thread sees a transfer completed.
void setClock(std::uint32_t startTick, std::uint32_t msPerTransfer);
// The completion events of the two buffers.
void markTransferDone(platform::Event* firstBuffer, platform::Event* secondBuffer);

// Writes a file holding the test stream from its start: whole blocks, then
// extraBytes of the next block.
void writePatternFile(const std::string& name, std::uint32_t blocks, std::uint32_t extraBytes);

// Writes a data set as a fill would: the stream over files KRV00001.BIN,
// KRV00002.BIN, ... of 2048 blocks each, the last one the rest.
void writePatternSet(char letter, std::uint32_t blocks);

// Cuts a file to the given size (never longer), as truncate does.
void truncateFile(const std::string& name, std::uint64_t bytes);

// Flips one bit of a stored block.
void damageBlock(const std::string& name, std::uint32_t blockIndex);

// True when the stream runs on from the end of one stored block into the
// start of another.
bool continuesStream(const std::string& name, std::uint32_t blockIndex, const std::string& nextName,
                     std::uint32_t nextBlockIndex);

// A file of the given size whose content is not the test stream.
void writeOtherFile(const std::string& name, std::uint64_t bytes);

std::optional<std::uint64_t> fileSize(const std::string& name);
std::vector<std::string> fileNames(char letter);
int openFileCount();
int prepareCount(char letter);
int writeCount();
int readCount();

// The first four words of a stored block, as read back.
std::vector<std::uint32_t> blockHead(const std::string& name, std::uint32_t blockIndex);

// Reads at an offset (spot checks during a fill), counted apart from the
// sequential reads. Each takes as long as a transfer on the clock (they
// run on the main thread).
int positionedReadCount();

// Whether data files have a device map, and the device offset of the
// volume's address 0 in it (on by default, at 0).
void setDeviceMap(bool available, std::uint64_t deviceBase);

// Makes a stored block read back as 1 MiB of the byte value.
void zeroBlock(const std::string& name, std::uint32_t blockIndex, std::uint8_t value = 0);

// What writeOutputFile last wrote under a path, and how many times it was
// asked to (failed writes included).
std::optional<std::string> savedFile(const std::string& path);
int savedFileWrites(const std::string& path);

// The user's state folder ("/state/korvel"; empty: there is none). Its
// files live with those writeOutputFile writes, under folder + "/" + name.
void setStateFolder(const std::string& folder);
std::vector<std::string> stateFiles();
std::optional<std::string> stateFile(const std::string& name);
void putStateFile(const std::string& name, const std::string& content);

// True once endAsHeldSignal was called with a signal held: a real process
// would have ended there.
bool endedBySignal();

// The identity fileSystemKey gives for a drive letter; none unless set, so
// that no run keeps a record of its fill unless a test asks for it.
void setFileSystemKey(char letter, const std::string& key);

}  // namespace fake
