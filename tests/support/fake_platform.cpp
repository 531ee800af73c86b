/*
 * Implements the platform calls in memory for the engine tests. Volumes keyed by drive letter hold
 * files as lists of block addresses, and each stored block keeps only the first and last four
 * words of a stretch of the test stream, rebuilding the rest when read. One global State under
 * stateLock holds volumes, handles, injected faults, a millisecond clock and call counters; a
 * fault fires when a write, read, free-space query or thread start reaches a set ordinal. The
 * clock moves only when a registered transfer-done event is waited on or a positioned read runs.
 * The fake namespace lets tests build data sets, damage them and inspect what a run did.
 */
#include "fake_platform.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>

namespace {

// One block equals one platform transfer, so each readBlock and writeBlock moves exactly one
// stored block.
constexpr std::uint64_t kBlock = platform::kTransferBytes;
constexpr std::size_t kWordsPerBlock = kBlock / 4;

// ------------------------------------------------------------- the stream

// Generating the stream is the bulk of a large run's time; under a thread
// sanitizer it is left out of race checking, which has nothing to find in
// it: the stream state is local and the buffers are handed over through the
// events.
#define KORVEL_FAKE_UNCHECKED __attribute__((no_sanitize("thread")))

// A xorshift generator with 128 bits of state: next() shifts the words down and returns the new w,
// so any four consecutive output words are a full state from which the rest of the stream follows.
struct Stream {
  std::uint32_t x, y, z, w;
  KORVEL_FAKE_UNCHECKED std::uint32_t next() {
    std::uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
  }
};

// writePatternFile and writePatternSet both start here, so their first blocks are alike.
Stream streamStart() { return Stream{0x159A55E5, 0x1F123BB5, 0x05491333, 0xDCA345EA}; }

std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t index) {
  std::uint32_t word;
  std::memcpy(&word, bytes + 4 * index, 4);
  return word;
}

// A block is kept as its first and last four words: four consecutive words
// of the stream are its whole state, so the rest follows from the head.
struct StoredBlock {
  std::uint32_t head[4] = {};
  std::uint32_t tail[4] = {};
  // A non-empty literal is read back byte for byte instead of rebuilt; flipped-bit writes, partial
  // last blocks and damaged blocks are kept this way.
  std::vector<std::uint8_t> literal;  // exact bytes instead, when not empty
};

// Keeps no middle words; whether the data really was one stream stretch is tested only when
// regenerate reads it back.
StoredBlock storeWholeBlock(const std::uint8_t* bytes) {
  StoredBlock block;
  for (int i = 0; i < 4; ++i) {
    block.head[i] = wordAt(bytes, i);
    block.tail[i] = wordAt(bytes, kWordsPerBlock - 4 + i);
  }
  return block;
}

// Rebuilds every word from the head by stepping the stream, then compares the rebuilt last 16
// bytes with the stored tail.
KORVEL_FAKE_UNCHECKED void regenerate(const StoredBlock& block, std::uint8_t* out) {
  Stream stream{block.head[0], block.head[1], block.head[2], block.head[3]};
  std::memcpy(out, block.head, sizeof block.head);
  for (std::size_t i = 4; i < kWordsPerBlock; ++i) {
    std::uint32_t word = stream.next();
    std::memcpy(out + 4 * i, &word, 4);
  }
  if (std::memcmp(out + kBlock - 16, block.tail, 16) != 0) {
    // Only a stretch of one stream is kept this way; anything else written
    // by the code under test would come back wrong.
    std::fprintf(stderr, "fake platform: a written block was not a stretch of the test stream\n");
    std::abort();
  }
}

// ------------------------------------------------------------- volumes

struct FakeFile {
  // Address i holds bytes from i * kBlock on; size may end inside the last block.
  std::vector<std::uint64_t> addresses;  // one per block, the last maybe partial
  std::uint64_t size = 0;
};

struct Volume {
  // writeBlock refuses a new block once (usedBlocks + 1) * kBlock would exceed this.
  std::uint64_t capacity = 0;
  // Nonzero wraps addresses onto this many physical blocks, see physicalOf; zero gives each
  // address its own block.
  std::uint64_t keptBlocks = 0;
  std::map<std::uint64_t, StoredBlock> blocks;  // by physical block
  // Addresses given back by removeFile and cutFile, reused lowest first before nextAddress grows.
  std::set<std::uint64_t> freedAddresses;
  std::uint64_t nextAddress = 0;
  std::uint64_t usedBlocks = 0;
  std::map<std::string, FakeFile> files;
  int prepareCount = 0;
};

// A handle is an index into State::handles; a closed slot stays with open false, so handle numbers
// are never reused.
struct OpenFile {
  std::string name;
  std::uint64_t position = 0;
  platform::FileAccess access = platform::FileAccess::Size;
  bool open = false;
};

struct State {
  std::map<char, Volume> volumes;
  std::vector<OpenFile> handles;
  fake::Faults faults;
  std::uint32_t tick = 0;
  std::uint32_t msPerTransfer = 0;
  // Registered by markTransferDone; a wait on either advances the clock and confirms the latest
  // new block's space.
  platform::Event* transferDone[2] = {nullptr, nullptr};  // one per buffer
  // Space taken by a write the main thread has not yet seen completed.
  std::uint64_t unconfirmedBytes = 0;
  // Each call takes the current value before incrementing, so a fault at ordinal 0 hits the first
  // call, and failed calls are counted too.
  std::int64_t writes = 0, reads = 0, freeSpaceQueries = 0, threadStarts = 0;
  std::int64_t positionedReads = 0;
  bool deviceMaps = true;
  std::uint64_t deviceBase = 0;
  std::map<std::string, std::string> savedFiles;
  std::map<std::string, int> savedFileWrites;
  std::string stateFolder = "/state/korvel";
  std::map<char, std::string> fileSystemKeys;
  // Set between holdEndingSignals and releaseEndingSignals; a simulated signal is reported only
  // meanwhile.
  bool holdingSignals = false;
  bool endedBySignal = false;
};

// Guards state; it is never held while waiting on an event, since waitEvent takes it only after
// leaving the event's lock.
std::mutex stateLock;
State state;

// A name must be a letter, a colon, a backslash and at least one more character; the volume is
// found by the letter alone.
Volume* volumeOf(const std::string& name) {
  if (name.size() < 4 || name[1] != ':' || name[2] != '\\') return nullptr;
  auto found = state.volumes.find(name[0]);
  return found == state.volumes.end() ? nullptr : &found->second;
}

FakeFile* fileOf(const std::string& name) {
  Volume* volume = volumeOf(name);
  if (volume == nullptr) return nullptr;
  auto found = volume->files.find(name);
  return found == volume->files.end() ? nullptr : &found->second;
}

// Counts the block as used and returns the lowest freed address if any, else a fresh one: after
// removing a file at addresses 3 and 4, the next two allocations get 3, then 4.
std::uint64_t allocateAddress(Volume* volume) {
  ++volume->usedBlocks;
  if (!volume->freedAddresses.empty()) {
    std::uint64_t address = *volume->freedAddresses.begin();
    volume->freedAddresses.erase(volume->freedAddresses.begin());
    return address;
  }
  return volume->nextAddress++;
}

// With keptBlocks 16, addresses 16 to 23 land on physical blocks 0 to 7 and replace what was
// stored there, so a drive claiming 24 blocks loses its first 8.
std::uint64_t physicalOf(const Volume& volume, std::uint64_t address) {
  return volume.keptBlocks != 0 ? address % volume.keptBlocks : address;
}

bool contains(const std::vector<std::int64_t>& list, std::int64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

OpenFile* handleOf(platform::FileHandle file) {
  if (file < 0 || static_cast<std::size_t>(file) >= state.handles.size()) return nullptr;
  OpenFile* open = &state.handles[file];
  return open->open ? open : nullptr;
}

// Appends a block to a file as the test's own preparation, outside the
// fault and ordinal bookkeeping.
void appendBlock(Volume* volume, FakeFile* file, StoredBlock block, std::uint64_t bytes) {
  std::uint64_t address = allocateAddress(volume);
  file->addresses.push_back(address);
  file->size += bytes;
  // Storing by physical block lets a wrapping volume overwrite earlier data here too.
  volume->blocks[physicalOf(*volume, address)] = std::move(block);
}

// The next block of the stream, kept as head and tail without the words
// in between.
KORVEL_FAKE_UNCHECKED StoredBlock nextStreamBlock(Stream* stream) {
  StoredBlock block;
  for (int i = 0; i < 4; ++i) block.head[i] = stream->next();
  // Steps over the middle words without keeping them, leaving the stream at the next block's first
  // word.
  for (std::size_t i = 4; i < kWordsPerBlock - 4; ++i) stream->next();
  for (int i = 0; i < 4; ++i) block.tail[i] = stream->next();
  return block;
}

// nullptr for an unknown file or an index past its blocks; at() throws if the physical block is
// absent.
StoredBlock* storedBlockOf(const std::string& name, std::uint32_t blockIndex) {
  FakeFile* file = fileOf(name);
  Volume* volume = volumeOf(name);
  if (file == nullptr || blockIndex >= file->addresses.size()) return nullptr;
  return &volume->blocks.at(physicalOf(*volume, file->addresses[blockIndex]));
}

// Keeps every block that still holds any of the kept bytes: cutting to 1000 blocks plus 100 bytes
// keeps 1001 blocks, the last partial. A size at or above the current one changes nothing.
void cutFile(const std::string& name, std::uint64_t bytes) {
  Volume* volume = volumeOf(name);
  FakeFile* file = fileOf(name);
  if (file == nullptr || bytes >= file->size) return;
  const std::size_t keep = static_cast<std::size_t>((bytes + kBlock - 1) / kBlock);
  // The dropped addresses become reusable and leave the used count; their stored contents stay
  // until overwritten.
  for (std::size_t i = keep; i < file->addresses.size(); ++i) volume->freedAddresses.insert(file->addresses[i]);
  volume->usedBlocks -= file->addresses.size() - keep;
  file->addresses.resize(keep);
  file->size = bytes;
}

std::vector<platform::Event*>* eventsEverCreated = new std::vector<platform::Event*>;

}  // namespace

// ------------------------------------------------------------- events

struct platform::Event {
  std::mutex lock;
  std::condition_variable changed;
  // Stays set until a wait consumes it or resetEvent clears it, so a signal sent before the wait
  // is not lost.
  bool signalled = false;
};

namespace platform {

Event* createEvent() {
  Event* event = new Event;
  std::lock_guard<std::mutex> guard(stateLock);
  eventsEverCreated->push_back(event);
  return event;
}

void signalEvent(Event* event) {
  std::lock_guard<std::mutex> guard(event->lock);
  event->signalled = true;
  event->changed.notify_one();
}

void resetEvent(Event* event) {
  std::lock_guard<std::mutex> guard(event->lock);
  event->signalled = false;
}

// Each signal releases one wait, since the flag is cleared under the event's lock. A wait on a
// registered transfer-done event then adds one transfer's milliseconds to the clock and clears the
// unconfirmed space.
void waitEvent(Event* event) {
  {
    std::unique_lock<std::mutex> guard(event->lock);
    event->changed.wait(guard, [event] { return event->signalled; });
    event->signalled = false;
  }
  std::lock_guard<std::mutex> guard(stateLock);
  if (event == state.transferDone[0] || event == state.transferDone[1]) {
    state.tick += state.msPerTransfer;
    state.unconfirmedBytes = 0;
  }
}

// Clearing a matching transfer-done slot keeps a later event at the same address from advancing
// the clock.
void closeEvent(Event* event) {
  {
    std::lock_guard<std::mutex> guard(stateLock);
    std::erase(*eventsEverCreated, event);
    for (platform::Event*& done : state.transferDone)
      if (done == event) done = nullptr;
  }
  delete event;
}

}  // namespace platform

struct platform::Thread {
  std::thread thread;
};

namespace platform {

// The start whose ordinal equals failThreadStartAt returns nullptr without running the routine;
// the counter advances either way.
Thread* startThread(void (*routine)(void*), void* argument) {
  {
    std::lock_guard<std::mutex> guard(stateLock);
    if (state.threadStarts++ == state.faults.failThreadStartAt) return nullptr;
  }
  return new Thread{std::thread(routine, argument)};
}

void joinThread(Thread* thread) {
  if (thread == nullptr) return;
  thread->thread.join();
  delete thread;
}

bool guardStandardStreams() { return true; }

DriveHold holdDrive(const char*) {
  std::lock_guard<std::mutex> guard(stateLock);
  return state.faults.driveInUse ? DriveHold::InUse : DriveHold::Held;
}

// systemVolume 0 marks no volume as the system one; otherwise only a root starting with that
// letter matches.
bool isSystemVolume(const char* driveRoot) {
  std::lock_guard<std::mutex> guard(stateLock);
  return driveRoot != nullptr && state.faults.systemVolume != 0 && driveRoot[0] == state.faults.systemVolume;
}

// Simulated milliseconds in 32 bits; a start tick near the top wraps during a run.
std::uint32_t tickCount() {
  std::lock_guard<std::mutex> guard(stateLock);
  return state.tick;
}

// ------------------------------------------------------------- files

FileHandle openDataFile(const char* name, FileAccess access, bool* refusedAsFull, bool* refusedByDrive) {
  std::lock_guard<std::mutex> guard(stateLock);
  if (refusedAsFull != nullptr) *refusedAsFull = false;
  if (refusedByDrive != nullptr) *refusedByDrive = false;
  Volume* volume = volumeOf(name);
  if (volume == nullptr || state.faults.cannotOpen == name) return kNoFile;
  if (fileOf(name) == nullptr) {
    // Only a fill may create a file; other access to a missing file fails with neither flag set.
    if (access != FileAccess::Fill) return kNoFile;
    if (state.faults.refuseCreateAsFull == name) {
      if (refusedAsFull != nullptr) *refusedAsFull = true;
      return kNoFile;
    }
    if (state.faults.refuseCreateByDrive == name) {
      if (refusedByDrive != nullptr) *refusedByDrive = true;
      return kNoFile;
    }
    volume->files[name] = FakeFile{};
  }
  OpenFile open;
  open.name = name;
  open.access = access;
  open.open = true;
  state.handles.push_back(open);
  return static_cast<FileHandle>(state.handles.size() - 1);
}

// Aborts on an unknown or already closed handle, so a double close fails the test.
void closeFile(FileHandle file) {
  std::lock_guard<std::mutex> guard(stateLock);
  OpenFile* open = handleOf(file);
  if (open == nullptr) {
    std::fprintf(stderr, "fake platform: close of a handle that is not open\n");
    std::abort();
  }
  open->open = false;
}

bool fileExists(const char* name) {
  std::lock_guard<std::mutex> guard(stateLock);
  return fileOf(name) != nullptr;
}

std::uint32_t fileSizeLow(FileHandle file) {
  std::lock_guard<std::mutex> guard(stateLock);
  OpenFile* open = handleOf(file);
  FakeFile* stored = open != nullptr ? fileOf(open->name) : nullptr;
  return stored != nullptr ? static_cast<std::uint32_t>(stored->size) : 0;
}

// Frees every address of the file; fails for an unknown file or the one named by cannotRemove.
bool removeFile(const char* name) {
  std::lock_guard<std::mutex> guard(stateLock);
  Volume* volume = volumeOf(name);
  FakeFile* file = fileOf(name);
  if (file == nullptr || state.faults.cannotRemove == name) return false;
  for (std::uint64_t address : file->addresses) volume->freedAddresses.insert(address);
  volume->usedBlocks -= file->addresses.size();
  volume->files.erase(name);
  return true;
}

// Reads one block at the handle's position. The ordinal is taken before any check, and
// shrinkAtRead cuts the file before this read looks at its size.
TransferOutcome readBlock(FileHandle file, void* buffer) {
  std::lock_guard<std::mutex> guard(stateLock);
  std::int64_t ordinal = state.reads++;
  if (ordinal == state.faults.shrinkAtRead) cutFile(state.faults.shrinkFile, state.faults.shrinkToBytes);
  OpenFile* open = handleOf(file);
  if (open == nullptr || ordinal == state.faults.failReadAt) return {};
  FakeFile* stored = fileOf(open->name);
  Volume* volume = volumeOf(open->name);
  // An unaligned position fails: after a short read the position is half a block in, so the next
  // read fails and the pass ends there.
  if (stored == nullptr || open->position % kBlock != 0) return {};
  // At or past the end the read succeeds with 0 bytes.
  if (open->position >= stored->size) return {true, 0, false, false};

  std::uint64_t index = open->position / kBlock;
  // The last block of a partial file gives only its remaining bytes, e.g. 100 for a file of 10
  // blocks and 100 bytes.
  std::uint64_t bytes = std::min<std::uint64_t>(kBlock, stored->size - open->position);
  const StoredBlock& block = volume->blocks.at(physicalOf(*volume, stored->addresses[index]));
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (block.literal.empty()) {
    regenerate(block, out);
  } else {
    std::memcpy(out, block.literal.data(), std::min<std::size_t>(bytes, block.literal.size()));
  }
  // Reports half a block and advances the position by just that much.
  if (ordinal == state.faults.shortReadAt) bytes = kBlock / 2;
  open->position += bytes;
  return {true, static_cast<std::uint32_t>(bytes), false, false};
}

// Leaves the handle's position alone, advances the clock on every call with no event involved, and
// counts in positionedReads, so no read-ordinal fault fires here.
TransferOutcome readPieceAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t pieceBytes) {
  std::lock_guard<std::mutex> guard(stateLock);
  ++state.positionedReads;
  state.tick += state.msPerTransfer;
  OpenFile* open = handleOf(file);
  if (open == nullptr) return {};
  FakeFile* stored = fileOf(open->name);
  Volume* volume = volumeOf(open->name);
  // Pieces start where a block starts: all the program's checks read so.
  if (stored == nullptr || offset % kBlock != 0 || pieceBytes > kBlock) return {};
  if (offset >= stored->size) return {true, 0, false, false};
  std::uint64_t bytes = std::min<std::uint64_t>(pieceBytes, stored->size - offset);
  const StoredBlock& block = volume->blocks.at(physicalOf(*volume, stored->addresses[offset / kBlock]));
  std::vector<std::uint8_t> whole(kBlock);
  if (block.literal.empty()) {
    regenerate(block, whole.data());
  } else {
    std::memcpy(whole.data(), block.literal.data(), std::min<std::size_t>(kBlock, block.literal.size()));
  }
  std::memcpy(buffer, whole.data(), bytes);
  return {true, static_cast<std::uint32_t>(bytes), false, false};
}

// The addresses the volume claims, one block each: a wrapping volume's
// device map knows nothing of its wrap, like a file system on such a drive.
bool dataFileExtents(const char* name, std::vector<FileExtent>* extents) {
  std::lock_guard<std::mutex> guard(stateLock);
  extents->clear();
  FakeFile* stored = name ? fileOf(name) : nullptr;
  if (stored == nullptr || !state.deviceMaps) return false;
  for (std::size_t i = 0; i < stored->addresses.size(); ++i) {
    // Each block is its own extent: file offset i * kBlock maps to deviceBase + address * kBlock.
    extents->push_back({i * kBlock, state.deviceBase + stored->addresses[i] * kBlock, kBlock});
  }
  return !extents->empty();
}

VolumePlace describeVolume(const char* driveRoot) {
  VolumePlace place;
  if (driveRoot && driveRoot[0]) {
    place.mountPoint = std::string("/media/fake") + driveRoot[0];
    place.device = "/dev/fake0";
    place.fileSystem = "fakefs";
  }
  return place;
}

OutputTarget examineOutputTarget(const std::string& path) {
  OutputTarget target;
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the name is the whole path.
  target.name = path.substr(path.rfind('/') + 1);
  target.identity = path;
  return target;
}

bool namesMountOrDisk(const std::string&) { return false; }

// Counts the attempt first, then fails an empty path or the cannotSave path with a fixed reason;
// otherwise replaces any earlier content.
OutputWrite writeOutputFile(const std::string& path, const std::string& content, int /*ownDescriptor*/) {
  std::lock_guard<std::mutex> guard(stateLock);
  OutputWrite outcome;
  ++state.savedFileWrites[path];
  if (path.empty() || state.faults.cannotSave == path) {
    outcome.reason = "No space left on device";
    return outcome;
  }
  state.savedFiles[path] = content;
  outcome.ok = true;
  return outcome;
}

void holdEndingSignals() {
  std::lock_guard<std::mutex> guard(stateLock);
  state.holdingSignals = true;
}

void releaseEndingSignals() {
  std::lock_guard<std::mutex> guard(stateLock);
  state.holdingSignals = false;
}

// A signal counts as come once writes or reads reach their threshold, a negative threshold
// disabling that check, and is reported only while signals are held.
const char* heldEndingSignal() {
  std::lock_guard<std::mutex> guard(stateLock);
  const fake::Faults& faults = state.faults;
  const bool came = (faults.endingSignalAfterWrites >= 0 && state.writes >= faults.endingSignalAfterWrites) ||
                    (faults.endingSignalAfterReads >= 0 && state.reads >= faults.endingSignalAfterReads);
  return state.holdingSignals && came ? "SIGTERM" : nullptr;
}

// heldEndingSignal takes the lock itself, so it runs before the lock is taken here; std::mutex is
// not recursive.
void endAsHeldSignal() {
  const bool held = heldEndingSignal() != nullptr;
  std::lock_guard<std::mutex> guard(stateLock);
  if (held) state.endedBySignal = true;
}

std::string stateFolder() {
  std::lock_guard<std::mutex> guard(stateLock);
  return state.stateFolder;
}

namespace {
// Empty when the folder or name is empty or the name holds a slash, which keeps every state file
// directly in the folder.
std::string statePath(const std::string& name) {
  const std::string folder = stateFolder();
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return "";
  return folder + "/" + name;
}
}  // namespace

// State files share savedFiles with output files, so they are read through the same path lookup.
bool readStateFile(const std::string& name, std::size_t maxBytes, std::string* content) {
  return readRegularFile(statePath(name), maxBytes, content);
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* content) {
  std::lock_guard<std::mutex> guard(stateLock);
  auto found = state.savedFiles.find(path);
  if (path.empty() || found == state.savedFiles.end() || found->second.size() > maxBytes) return false;
  *content = found->second;
  return true;
}

// Goes through writeOutputFile, so state saves are counted in savedFileWrites and fail under
// cannotSave as well.
OutputWrite writeStateFile(const std::string& name, const std::string& content) {
  const std::string path = statePath(name);
  if (path.empty()) return OutputWrite{false, "no state folder"};
  return writeOutputFile(path, content);
}

bool removeStateFile(const std::string& name) {
  const std::string path = statePath(name);
  std::lock_guard<std::mutex> guard(stateLock);
  if (path.empty()) return false;
  state.savedFiles.erase(path);
  return true;
}

// Probing with x tests only whether a folder is set; without one, nothing is listed.
std::vector<std::string> stateFileNames() {
  const std::string prefix = statePath("x").empty() ? std::string() : stateFolder() + "/";
  std::lock_guard<std::mutex> guard(stateLock);
  std::vector<std::string> names;
  if (prefix.empty()) return names;
  for (const auto& [path, content] : state.savedFiles) {
    // Keeps paths that begin with the folder prefix; names come back in map order.
    if (path.rfind(prefix, 0) == 0) names.push_back(path.substr(prefix.size()));
  }
  return names;
}

std::string fileSystemKey(const char* driveRoot) {
  std::lock_guard<std::mutex> guard(stateLock);
  if (!driveRoot || !driveRoot[0]) return "";
  auto found = state.fileSystemKeys.find(driveRoot[0]);
  return found == state.fileSystemKeys.end() ? std::string() : found->second;
}

// Writes one block at the handle's position; the ordinal is taken before any check, so failWriteAt
// and refuseWriteAt count failed writes too.
TransferOutcome writeBlock(FileHandle file, const void* buffer) {
  std::lock_guard<std::mutex> guard(stateLock);
  std::int64_t ordinal = state.writes++;
  OpenFile* open = handleOf(file);
  if (open == nullptr || open->access == FileAccess::Size || ordinal == state.faults.failWriteAt) {
    return {};
  }
  if (ordinal == state.faults.refuseWriteAt) {
    TransferOutcome refused;
    refused.refusedByDrive = true;
    return refused;
  }
  FakeFile* stored = fileOf(open->name);
  Volume* volume = volumeOf(open->name);
  if (stored == nullptr || open->position % kBlock != 0) return {};

  std::uint64_t index = open->position / kBlock;
  // A block past the file's end needs a new address; rewriting an existing block takes none.
  if (index >= stored->addresses.size()) {
    // With room for 4 blocks and 4 used, the fifth fails; refuseWritesBeyondBlocks 1 lets only the
    // volume's first block through.
    bool noRoom = (volume->usedBlocks + 1) * kBlock > volume->capacity;
    bool refused = state.faults.refuseWritesBeyondBlocks >= 0 &&
                   volume->usedBlocks + 1 > static_cast<std::uint64_t>(state.faults.refuseWritesBeyondBlocks);
    // Fails with the third flag set rather than the drive refusal, and takes no address.
    if (noRoom || refused) return {false, 0, true, false};
    stored->addresses.push_back(allocateAddress(volume));
    // Set, not added: only the latest new block is unconfirmed, until waitEvent clears it.
    state.unconfirmedBytes = kBlock;
  }

  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  StoredBlock block = storeWholeBlock(bytes);
  // A listed ordinal keeps the exact bytes with one bit flipped a third of the way in, so the
  // block fails only once read back.
  if (contains(state.faults.flipBitInWrites, ordinal)) {
    block.literal.assign(bytes, bytes + kBlock);
    block.literal[kBlock / 3] ^= 0x10;
  }
  volume->blocks[physicalOf(*volume, stored->addresses[index])] = std::move(block);
  open->position += kBlock;
  // Size only grows, so rewriting an early block keeps the length.
  stored->size = std::max(stored->size, open->position);
  return {true, static_cast<std::uint32_t>(kBlock), false, false};
}

// Aligned new rather than aligned_alloc, which the Windows C runtime lacks.
void* allocateTransferBuffer() { return ::operator new(kTransferBytes, std::align_val_t{4096}, std::nothrow); }
void freeTransferBuffer(void* buffer) {
  if (buffer != nullptr) ::operator delete(buffer, std::align_val_t{4096});
}

// Counts the call per volume. The read is from the medium unless either cache fault is set, and
// root is offered as help only for cacheCannotBeDropped, not cacheStuck. driveRoot must not be
// null.
MediumCheck prepareVolumeForVerify(const char* driveRoot, const char*) {
  std::lock_guard<std::mutex> guard(stateLock);
  auto found = state.volumes.find(driveRoot[0]);
  if (found != state.volumes.end()) ++found->second.prepareCount;
  MediumCheck check;
  check.fromMedium = !state.faults.cacheCannotBeDropped && !state.faults.cacheStuck;
  check.rootWouldHelp = state.faults.cacheCannotBeDropped;
  check.writeBackRefused = state.faults.writeBackRefused;
  return check;
}

// The stand-in's volumes keep no cache: a sample reads what was written.
MediumCheck prepareVolumeForSample(const char*, const char*) {
  std::lock_guard<std::mutex> guard(stateLock);
  MediumCheck check;
  check.fromMedium = true;
  check.writeBackRefused = state.faults.writeBackRefused;
  return check;
}

// Clusters are 8 sectors of 512 bytes; used space is usedBlocks * kBlock less the unconfirmed
// block, so a block just appended still shows as free until its transfer wait. Counts are cut to
// 32 bits.
bool diskFreeSpace(const char* driveRoot, DiskCounts* counts) {
  std::lock_guard<std::mutex> guard(stateLock);
  *counts = DiskCounts{};
  std::int64_t ordinal = state.freeSpaceQueries++;
  auto found = state.volumes.find(driveRoot[0]);
  if (found == state.volumes.end() || ordinal == state.faults.failFreeSpaceAt) return false;
  const Volume& volume = found->second;
  std::uint64_t used = volume.usedBlocks * kBlock - state.unconfirmedBytes;
  // Clamped at 0 when usage exceeds capacity.
  std::uint64_t free = volume.capacity > used ? volume.capacity - used : 0;
  counts->sectorsPerCluster = 8;
  counts->bytesPerSector = 512;
  counts->freeClusters = static_cast<std::uint32_t>(free / 4096);
  counts->totalClusters = static_cast<std::uint32_t>(volume.capacity / 4096);
  return true;
}

// ------------------------------------------------------------- devices

DeviceHandle openVolumeDevice(char letter) {
  // An existing letter gets handle 1000 plus its character code; an unknown one keeps
  // DeviceHandle's default.
  std::lock_guard<std::mutex> guard(stateLock);
  DeviceHandle device;
  if (state.volumes.count(letter) != 0) {
    device.handle = 1000 + letter;
    device.letter = letter;
  }
  return device;
}

DeviceIdentity queryDeviceIdentity(const DeviceHandle& device) {
  DeviceIdentity identity;
  if (device.handle < 0) return identity;
  identity.removable = true;
  identity.vendor = "Fake";
  identity.product = "Volume";
  return identity;
}

void closeVolumeDevice(DeviceHandle& device) { device.handle = -1; }

}  // namespace platform

// ------------------------------------------------------------- test controls

namespace fake {

bool endedBySignal() {
  std::lock_guard<std::mutex> guard(stateLock);
  return state.endedBySignal;
}

// Replaces volumes, faults, clock and counters alike; created events stay listed.
void reset() {
  std::lock_guard<std::mutex> guard(stateLock);
  state = State{};
}

void addVolume(char letter, std::uint64_t capacityBytes, std::uint64_t keptBlocks) {
  std::lock_guard<std::mutex> guard(stateLock);
  Volume volume;
  volume.capacity = capacityBytes;
  volume.keptBlocks = keptBlocks;
  state.volumes[letter] = std::move(volume);
}

void setFaults(const Faults& faults) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.faults = faults;
}

void setClock(std::uint32_t startTick, std::uint32_t msPerTransfer) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.tick = startTick;
  state.msPerTransfer = msPerTransfer;
}

// Until this is called, no event wait advances the clock.
void markTransferDone(platform::Event* firstBuffer, platform::Event* secondBuffer) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.transferDone[0] = firstBuffer;
  state.transferDone[1] = secondBuffer;
}

// Creates or replaces the file with whole blocks from the stream start, then, for extraBytes, a
// literal partial block cut from the next stretch: 10 blocks and 100 bytes give a size of 10
// blocks plus 100 bytes.
void writePatternFile(const std::string& name, std::uint32_t blocks, std::uint32_t extraBytes) {
  std::lock_guard<std::mutex> guard(stateLock);
  Volume* volume = volumeOf(name);
  if (volume == nullptr) std::abort();
  FakeFile& file = volume->files[name] = FakeFile{};
  Stream stream = streamStart();
  for (std::uint32_t b = 0; b < blocks; ++b) appendBlock(volume, &file, nextStreamBlock(&stream), kBlock);
  if (extraBytes > 0) {
    StoredBlock partial = nextStreamBlock(&stream);
    partial.literal.resize(kBlock);
    regenerate(partial, partial.literal.data());
    partial.literal.resize(extraBytes);
    appendBlock(volume, &file, std::move(partial), extraBytes);
  }
}

// Splits one continuous stream over files numbered from 1, 2048 blocks each: 2050 blocks give file
// 1 with 2048 and file 2 with 2, file 2 following on from file 1.
void writePatternSet(char letter, std::uint32_t blocks) {
  std::lock_guard<std::mutex> guard(stateLock);
  Stream stream = streamStart();
  for (std::uint32_t index = 1; blocks > 0; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "%c:\\KRV%05u.BIN", letter, index);
    Volume* volume = volumeOf(name);
    if (volume == nullptr) std::abort();
    FakeFile& file = volume->files[name] = FakeFile{};
    for (std::uint32_t b = 0; b < 2048 && blocks > 0; ++b, --blocks) {
      appendBlock(volume, &file, nextStreamBlock(&stream), kBlock);
    }
  }
}

void truncateFile(const std::string& name, std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(stateLock);
  cutFile(name, bytes);
}

// Turns the block into literal bytes if needed and flips the lowest bit of its middle byte; a
// missing block aborts.
void damageBlock(const std::string& name, std::uint32_t blockIndex) {
  std::lock_guard<std::mutex> guard(stateLock);
  StoredBlock* block = storedBlockOf(name, blockIndex);
  if (block == nullptr) std::abort();
  if (block->literal.empty()) {
    block->literal.resize(kBlock);
    regenerate(*block, block->literal.data());
  }
  block->literal[kBlock / 2] ^= 0x01;
}

// True when next's head is the four words the stream yields after block's tail; literal blocks
// never count as continuing.
bool continuesStream(const std::string& name, std::uint32_t blockIndex, const std::string& nextName,
                     std::uint32_t nextBlockIndex) {
  std::lock_guard<std::mutex> guard(stateLock);
  const StoredBlock* block = storedBlockOf(name, blockIndex);
  const StoredBlock* next = storedBlockOf(nextName, nextBlockIndex);
  if (block == nullptr || next == nullptr || !block->literal.empty() || !next->literal.empty()) {
    return false;
  }
  Stream stream{block->tail[0], block->tail[1], block->tail[2], block->tail[3]};
  for (int i = 0; i < 4; ++i) {
    if (stream.next() != next->head[i]) return false;
  }
  return true;
}

void writeOtherFile(const std::string& name, std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(stateLock);
  Volume* volume = volumeOf(name);
  if (volume == nullptr) std::abort();
  FakeFile& file = volume->files[name] = FakeFile{};
  for (std::uint64_t done = 0; done < bytes; done += kBlock) {
    // All zero: four zero words regenerate nothing but zeros.
    appendBlock(volume, &file, StoredBlock{}, std::min(kBlock, bytes - done));
  }
}

std::optional<std::uint64_t> fileSize(const std::string& name) {
  std::lock_guard<std::mutex> guard(stateLock);
  FakeFile* file = fileOf(name);
  if (file == nullptr) return std::nullopt;
  return file->size;
}

std::vector<std::string> fileNames(char letter) {
  std::lock_guard<std::mutex> guard(stateLock);
  std::vector<std::string> names;
  auto found = state.volumes.find(letter);
  if (found == state.volumes.end()) return names;
  for (const auto& entry : found->second.files) names.push_back(entry.first);
  return names;
}

int openFileCount() {
  std::lock_guard<std::mutex> guard(stateLock);
  return static_cast<int>(std::count_if(state.handles.begin(), state.handles.end(),
                                        [](const OpenFile& open) { return open.open; }));
}

int prepareCount(char letter) {
  std::lock_guard<std::mutex> guard(stateLock);
  auto found = state.volumes.find(letter);
  return found == state.volumes.end() ? 0 : found->second.prepareCount;
}

int writeCount() {
  std::lock_guard<std::mutex> guard(stateLock);
  return static_cast<int>(state.writes);
}

int readCount() {
  std::lock_guard<std::mutex> guard(stateLock);
  return static_cast<int>(state.reads);
}

// The first four words as read back: from the literal for a literal block, else the stored head;
// empty for a missing block.
std::vector<std::uint32_t> blockHead(const std::string& name, std::uint32_t blockIndex) {
  std::lock_guard<std::mutex> guard(stateLock);
  const StoredBlock* block = storedBlockOf(name, blockIndex);
  if (block == nullptr) return {};
  if (!block->literal.empty()) {
    const std::uint8_t* bytes = block->literal.data();
    return {wordAt(bytes, 0), wordAt(bytes, 1), wordAt(bytes, 2), wordAt(bytes, 3)};
  }
  return {block->head[0], block->head[1], block->head[2], block->head[3]};
}

int positionedReadCount() {
  std::lock_guard<std::mutex> guard(stateLock);
  return static_cast<int>(state.positionedReads);
}

void setDeviceMap(bool available, std::uint64_t deviceBase) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.deviceMaps = available;
  state.deviceBase = deviceBase;
}

// Fills the whole block with value; a missing block is ignored, not an abort.
void zeroBlock(const std::string& name, std::uint32_t blockIndex, std::uint8_t value) {
  std::lock_guard<std::mutex> guard(stateLock);
  StoredBlock* block = storedBlockOf(name, blockIndex);
  if (block == nullptr) return;
  block->literal.assign(kBlock, value);
}

std::optional<std::string> savedFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(stateLock);
  auto found = state.savedFiles.find(path);
  if (found == state.savedFiles.end()) return std::nullopt;
  return found->second;
}

int savedFileWrites(const std::string& path) {
  std::lock_guard<std::mutex> guard(stateLock);
  auto found = state.savedFileWrites.find(path);
  return found == state.savedFileWrites.end() ? 0 : found->second;
}

void setStateFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.stateFolder = folder;
}

void setFileSystemKey(char letter, const std::string& key) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.fileSystemKeys[letter] = key;
}

std::vector<std::string> stateFiles() {
  std::vector<std::string> names = platform::stateFileNames();
  return names;
}

std::optional<std::string> stateFile(const std::string& name) {
  std::string content;
  if (!platform::readStateFile(name, std::size_t{1} << 30, &content)) return std::nullopt;
  return content;
}

// Writes straight under the folder, skipping statePath's name checks and the save count.
void putStateFile(const std::string& name, const std::string& content) {
  std::lock_guard<std::mutex> guard(stateLock);
  state.savedFiles[state.stateFolder + "/" + name] = content;
}

}  // namespace fake
