// A drive that claims more than it keeps, for the tests: a FUSE file
// system with one file, "drive", of the claimed size, whose data lives in
// an image file of the real size. A loop device on that file makes a block
// device that behaves like a counterfeit stick (or, with the claimed size
// equal to the real one, like a genuine one):
//
//   drop            writes beyond the real size are accepted and lost;
//                   reading there gives zeros;
//   drop-ff         the same, reading there gives 0xFF bytes;
//   drop-stale      the same, reading there gives what was there before:
//                   bytes that depend on the address alone and never change;
//   read-only       the space past the real size is read-only: a write
//                   that reaches into it fails (EIO), writes below it go
//                   on working; reading there gives zeros;
//   wrap-keep-head  addresses wrap around modulo the real size, so a write
//                   beyond it lands on top of earlier data. The first
//                   HEAD_BYTES stay the drive's own (as on some such drives,
//                   which keep the file system's tables intact): writes that
//                   would wrap onto them are lost. "wrap" is the same mode;
//   wrap-realistic  addresses wrap around modulo the real size everywhere:
//                   the first write beyond it overwrites the device's head,
//                   where the file system keeps its own tables, as most
//                   such drives do. HEAD_BYTES, when given, must be 0.
//
// Options, after the mode (and HEAD_BYTES, when given):
//   --cache=MIB          a write cache in front of the cells: the latest MIB
//                        written (in 4 KiB blocks, oldest out first) read
//                        back as written, wherever they went; a flush puts
//                        them on the cells but keeps serving them;
//   --cache-ways=N       (with --cache) the cache keeps blocks by address, as
//                        controllers index theirs: block n only in set
//                        n mod (blocks / N), the oldest of its N ways out
//                        when a new one comes; 1 is a direct-mapped cache;
//   --random-cache=MIB   a second, small cache beside it that takes only
//                        writes of 16 KiB or less (scattered small writes);
//                        the other cache then takes only the larger ones;
//   --write-mbps=N, --read-mbps=N
//                        transfers limited to N MB/s (10^6 bytes), one at a
//                        time, as a slow stick serves them;
//   --die-after-writes=N after N write requests the drive stops answering:
//                        every request fails (EIO) and the cache is lost;
//   --formatted          (drop, read-only) the image holds the claimed size,
//                        and beyond the real size reads give what it holds
//                        there (a file system made on it beforehand), while
//                        writes there are lost or refused as the mode says.
// SIGUSR1 makes the drive stop answering the same way; SIGUSR2 brings it
// back (a card pulled out and put in again: the cells kept, the cache lost).
//
//   counterfeit_drive MOUNTDIR IMAGE CLAIMED_BYTES REAL_BYTES MODE [HEAD_BYTES] [OPTION...]
//
// Runs in the foreground until unmounted (fusermount3 -u MOUNTDIR).
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

enum class Beyond { zeros, ones, stale, readOnly, wrap };

struct Drive {
  int image = -1;
  std::uint64_t claimed = 0, real = 0, head = 0;
  Beyond beyond = Beyond::zeros;
  bool wrap = false;
  double writeBytesPerSecond = 0, readBytesPerSecond = 0;
  std::uint64_t dieAfterWrites = 0, writes = 0;
  bool formatted = false;
};
Drive drive;

// One request at a time, as one controller serves them.
std::mutex driveLock;
std::atomic<bool> dead{false}, revived{false};

constexpr std::uint64_t kBlock = 4096;
constexpr std::size_t kSmallWrite = 16384;

// A write cache: blocks by their claimed address, oldest out first; or,
// with ways, in sets by address, the oldest of a set out first.
struct Cache {
  std::uint64_t capacityBlocks = 0;
  std::uint64_t ways = 0;  // 0: one set of all blocks
  std::unordered_map<std::uint64_t, std::deque<std::uint64_t>> sets;  // ways: the blocks of each set, oldest first
  struct Entry {
    std::array<char, kBlock> bytes;
    std::uint64_t stamp = 0;
    bool dirty = false;
  };
  std::unordered_map<std::uint64_t, Entry> blocks;
  std::deque<std::pair<std::uint64_t, std::uint64_t>> order;  // block, stamp when put in
  std::vector<std::uint64_t> dirtyBlocks;  // written since the last flush (some since evicted)
  std::uint64_t nextStamp = 1;
};
Cache sequentialCache, randomCache;

const char* kFileName = "/drive";

int getattr(const char* path, struct stat* info, struct fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kFileName) != 0) return -ENOENT;
  info->st_mode = S_IFREG | 0600;
  info->st_nlink = 1;
  info->st_size = static_cast<off_t>(drive.claimed);
  return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, kFileName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int open(const char* path, struct fuse_file_info* file) {
  if (std::strcmp(path, kFileName) != 0) return -ENOENT;
  // No page cache for the file: every read and write of the loop device
  // must reach the mapping below.
  file->direct_io = 1;
  return 0;
}

// The piece of [address, address + size) that maps to one run of the image:
// its image offset and length, or length with kept false when it is lost.
struct Piece {
  bool kept = false;
  std::uint64_t imageOffset = 0;
  std::uint64_t length = 0;
};

Piece pieceAt(std::uint64_t address, std::uint64_t size, bool forWrite) {
  Piece piece;
  if (address < drive.real) {
    piece.kept = true;
    piece.imageOffset = address;
    piece.length = std::min(size, drive.real - address);
    return piece;
  }
  if (!drive.wrap) {
    piece.length = size;  // beyond the cells: lost, reads as zeros
    // Or reads as the format left it there.
    if (drive.formatted && !forWrite) {
      piece.kept = true;
      piece.imageOffset = address;
    }
    return piece;
  }
  const std::uint64_t cell = address % drive.real;
  piece.length = std::min(size, drive.real - cell);
  if (forWrite && cell < drive.head) {
    piece.length = std::min(piece.length, drive.head - cell);
    return piece;  // the kept head is not overwritten
  }
  piece.kept = true;
  piece.imageOffset = cell;
  return piece;
}

// What a dropping drive reads beyond its cells.
void fillBeyond(char* buffer, std::uint64_t address, std::size_t length) {
  if (drive.beyond == Beyond::ones) {
    std::memset(buffer, 0xFF, length);
  } else if (drive.beyond == Beyond::stale) {
    // Old contents: a fixed function of the address, 8 bytes at a time.
    for (std::size_t i = 0; i < length; ++i) {
      std::uint64_t word = (address + i) / 8 + 0x9E3779B97F4A7C15ull;
      word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9ull;
      word = (word ^ (word >> 27)) * 0x94D049BB133111EBull;
      word ^= word >> 31;
      buffer[i] = static_cast<char>(word >> (8 * ((address + i) % 8)));
    }
  } else {
    std::memset(buffer, 0, length);
  }
}

// The cells as addressed through the mapping, no cache.
bool readCells(char* buffer, std::uint64_t start, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const Piece piece = pieceAt(start + done, size - done, false);
    if (!piece.kept) {
      fillBeyond(buffer + done, start + done, piece.length);
    } else if (pread(drive.image, buffer + done, piece.length, static_cast<off_t>(piece.imageOffset)) !=
               static_cast<ssize_t>(piece.length)) {
      return false;
    }
    done += piece.length;
  }
  return true;
}

int writeCells(const char* buffer, std::uint64_t start, std::size_t size) {
  if (drive.beyond == Beyond::readOnly && start + size > drive.real) return -EIO;
  std::size_t done = 0;
  while (done < size) {
    const Piece piece = pieceAt(start + done, size - done, true);
    if (piece.kept && pwrite(drive.image, buffer + done, piece.length, static_cast<off_t>(piece.imageOffset)) !=
                          static_cast<ssize_t>(piece.length)) {
      return -EIO;
    }
    done += piece.length;
  }
  return 0;
}

bool cacheInUse(const Cache& cache) { return cache.capacityBlocks > 0; }

// The cache that takes a write of this size, or none.
Cache* cacheFor(std::size_t size) {
  if (cacheInUse(randomCache) && size <= kSmallWrite) return &randomCache;
  if (cacheInUse(sequentialCache)) return &sequentialCache;
  return nullptr;
}

const Cache::Entry* cached(std::uint64_t block) {
  for (const Cache* cache : {&randomCache, &sequentialCache}) {
    const auto found = cache->blocks.find(block);
    if (found != cache->blocks.end()) return &found->second;
  }
  return nullptr;
}

int evictOldest(Cache* cache) {
  while (!cache->order.empty()) {
    const auto [block, stamp] = cache->order.front();
    cache->order.pop_front();
    const auto found = cache->blocks.find(block);
    if (found == cache->blocks.end() || found->second.stamp != stamp) continue;  // rewritten since
    int status = 0;
    if (found->second.dirty) status = writeCells(found->second.bytes.data(), block * kBlock, kBlock);
    cache->blocks.erase(found);
    return status;
  }
  return 0;
}

// A cache by address: the block goes last in its set (a rewrite moves it
// there), and the set's oldest block goes out when it holds too many.
int keepInSet(Cache* cache, std::uint64_t block, bool held) {
  const std::uint64_t setCount = std::max<std::uint64_t>(cache->capacityBlocks / cache->ways, 1);
  std::deque<std::uint64_t>& set = cache->sets[block % setCount];
  if (held) set.erase(std::find(set.begin(), set.end(), block));
  set.push_back(block);
  while (set.size() > cache->ways) {
    const auto found = cache->blocks.find(set.front());
    set.pop_front();
    if (found == cache->blocks.end()) continue;
    int status = 0;
    if (found->second.dirty) status = writeCells(found->second.bytes.data(), found->first * kBlock, kBlock);
    cache->blocks.erase(found);
    if (status != 0) return status;
  }
  return 0;
}

// A write through a cache: whole blocks kept (a partial block is filled in
// from what the drive shows there now), the oldest written back when full.
int writeCached(Cache* cache, const char* buffer, std::uint64_t start, std::size_t size) {
  std::uint64_t address = start;
  while (address < start + size) {
    const std::uint64_t block = address / kBlock;
    const std::uint64_t blockStart = block * kBlock;
    const std::size_t within = static_cast<std::size_t>(address - blockStart);
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock - within, start + size - address));
    Cache::Entry entry;
    if (const Cache::Entry* before = cached(block)) {
      entry.bytes = before->bytes;
    } else if (length != kBlock && !readCells(entry.bytes.data(), blockStart, kBlock)) {
      return -EIO;
    }
    std::memcpy(entry.bytes.data() + within, buffer + (address - start), length);
    entry.dirty = true;
    entry.stamp = cache->nextStamp++;
    // A block lives in one cache only.
    (cache == &randomCache ? sequentialCache : randomCache).blocks.erase(block);
    const bool held = cache->blocks.count(block) != 0;
    cache->blocks[block] = entry;
    cache->dirtyBlocks.push_back(block);
    if (cache->ways > 0) {
      if (const int status = keepInSet(cache, block, held)) return status;
      address += length;
      continue;
    }
    cache->order.emplace_back(block, entry.stamp);
    while (cache->blocks.size() > cache->capacityBlocks) {
      if (const int status = evictOldest(cache)) return status;
    }
    address += length;
  }
  return 0;
}

using Clock = std::chrono::steady_clock;

// What sleeps overran and is taken off the next transfers (under
// driveLock), and the most of it kept.
Clock::duration overrun{0};
constexpr Clock::duration kMostOverrun = std::chrono::milliseconds(2);

// Ends a transfer that began at `begun` (when the drive took the request)
// as long after it as a drive of the given speed takes for it. The work of
// serving it (the cache's bookkeeping, the image's reads and writes) lies
// within that time, as a controller's does. A sleep ends later than asked
// (timer slack, a wake-up on a busy machine): a few hundred microseconds a
// request that the drive modelled would not take, tens of thousands of
// times in a probe. What a sleep overran, and work that outlasted the
// transfer, are taken off the next transfers (never more than kMostOverrun
// at a time), so that over any run of requests the drive moves data at its
// speed, not slower by the stand-in's own costs.
void takeTime(Clock::time_point begun, double bytesPerSecond, std::size_t size) {
  if (bytesPerSecond <= 0) return;
  const auto transfer =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(size) / bytesPerSecond));
  const Clock::duration repaid = std::min(overrun, transfer);
  const Clock::time_point end = begun + transfer - repaid;
  std::this_thread::sleep_until(end);
  overrun = std::min(overrun - repaid + std::max(Clock::now() - end, Clock::duration{0}), kMostOverrun);
}

void loseCache() {
  for (Cache* cache : {&randomCache, &sequentialCache}) {
    cache->blocks.clear();
    cache->order.clear();
    cache->sets.clear();
    cache->dirtyBlocks.clear();
  }
}

// A drive that stopped answering fails everything; one brought back has
// lost its cache.
bool answering() {
  if (revived.exchange(false)) {
    loseCache();
    dead = false;
    drive.dieAfterWrites = 0;  // back for good
  }
  if (dead) loseCache();
  return !dead;
}

int read(const char*, char* buffer, std::size_t size, off_t offset, struct fuse_file_info*) {
  std::lock_guard<std::mutex> hold(driveLock);
  const Clock::time_point begun = Clock::now();
  if (!answering()) return -EIO;
  const auto start = static_cast<std::uint64_t>(offset);
  if (start >= drive.claimed) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, drive.claimed - start));
  const bool readable = readCells(buffer, start, size);
  if (readable && (cacheInUse(sequentialCache) || cacheInUse(randomCache))) {
    for (std::uint64_t block = start / kBlock; block * kBlock < start + size; ++block) {
      const Cache::Entry* entry = cached(block);
      if (!entry) continue;
      const std::uint64_t from = std::max(start, block * kBlock);
      const std::uint64_t to = std::min(start + size, (block + 1) * kBlock);
      std::memcpy(buffer + (from - start), entry->bytes.data() + (from - block * kBlock), to - from);
    }
  }
  takeTime(begun, drive.readBytesPerSecond, size);
  return readable ? static_cast<int>(size) : -EIO;
}

int write(const char*, const char* buffer, std::size_t size, off_t offset, struct fuse_file_info*) {
  std::lock_guard<std::mutex> hold(driveLock);
  const Clock::time_point begun = Clock::now();
  if (!answering()) return -EIO;
  if (drive.dieAfterWrites > 0 && drive.writes >= drive.dieAfterWrites) {
    dead = true;
    loseCache();
    return -EIO;
  }
  ++drive.writes;
  const auto start = static_cast<std::uint64_t>(offset);
  if (start >= drive.claimed) return -ENOSPC;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, drive.claimed - start));
  Cache* cache = cacheFor(size);
  const int status = cache ? writeCached(cache, buffer, start, size) : writeCells(buffer, start, size);
  takeTime(begun, drive.writeBytesPerSecond, size);
  return status != 0 ? status : static_cast<int>(size);
}

int flush(const char*, struct fuse_file_info*) { return 0; }
// A flush puts the cache on the cells; the cache keeps serving reads.
int fsync(const char*, int, struct fuse_file_info*) {
  std::lock_guard<std::mutex> hold(driveLock);
  if (!answering()) return -EIO;
  // Only what was written since the last flush: a flush follows every
  // write-through write, and a large cache must not be walked each time.
  for (Cache* cache : {&randomCache, &sequentialCache}) {
    for (const std::uint64_t block : cache->dirtyBlocks) {
      const auto found = cache->blocks.find(block);
      if (found == cache->blocks.end() || !found->second.dirty) continue;
      if (const int status = writeCells(found->second.bytes.data(), block * kBlock, kBlock)) return status;
      found->second.dirty = false;
    }
    cache->dirtyBlocks.clear();
  }
  return fdatasync(drive.image) == 0 ? 0 : -EIO;
}

void stopAnswering(int) { dead = true; }
void answerAgain(int) { revived = true; }

// "--name=N" as N, else false.
bool option(const std::string& argument, const char* name, double* value) {
  const std::string prefix = std::string("--") + name + "=";
  if (argument.rfind(prefix, 0) != 0) return false;
  char* end = nullptr;
  *value = std::strtod(argument.c_str() + prefix.size(), &end);
  return end && *end == '\0' && *value >= 0;
}

std::uint64_t number(const char* text) { return std::strtoull(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 6 ? argv[5] : "";
  const bool keepHead = mode == "wrap" || mode == "wrap-keep-head";
  const bool realistic = mode == "wrap-realistic";
  const bool dropping = mode == "drop" || mode == "drop-ff" || mode == "drop-stale" || mode == "read-only";
  int next = 6;
  if (argc > 6 && argv[6][0] != '-') drive.head = number(argv[next++]);
  bool goodOptions = true;
  for (; next < argc; ++next) {
    double value = 0;
    const std::string argument = argv[next];
    if (option(argument, "cache", &value)) {
      sequentialCache.capacityBlocks = static_cast<std::uint64_t>(value * 1048576) / kBlock;
    } else if (option(argument, "cache-ways", &value) && value >= 1) {
      sequentialCache.ways = static_cast<std::uint64_t>(value);
    } else if (option(argument, "random-cache", &value)) {
      randomCache.capacityBlocks = static_cast<std::uint64_t>(value * 1048576) / kBlock;
    } else if (option(argument, "write-mbps", &value)) {
      drive.writeBytesPerSecond = value * 1e6;
    } else if (option(argument, "read-mbps", &value)) {
      drive.readBytesPerSecond = value * 1e6;
    } else if (option(argument, "die-after-writes", &value)) {
      drive.dieAfterWrites = static_cast<std::uint64_t>(value);
    } else if (argument == "--formatted") {
      drive.formatted = true;
    } else {
      goodOptions = false;
    }
  }
  if (argc < 6 || !goodOptions || (!dropping && !keepHead && !realistic)) {
    std::fprintf(stderr,
                 "usage: %s MOUNTDIR IMAGE CLAIMED_BYTES REAL_BYTES "
                 "drop|drop-ff|drop-stale|read-only|wrap-keep-head|wrap-realistic [HEAD_BYTES] "
                 "[--cache=MIB] [--cache-ways=N] [--random-cache=MIB] [--write-mbps=N] [--read-mbps=N] [--die-after-writes=N] "
                 "[--formatted]\n",
                 argv[0]);
    return 2;
  }
  drive.claimed = number(argv[3]);
  drive.real = number(argv[4]);
  drive.wrap = keepHead || realistic;
  drive.beyond = drive.wrap              ? Beyond::wrap
                 : mode == "drop-ff"    ? Beyond::ones
                 : mode == "drop-stale" ? Beyond::stale
                 : mode == "read-only"  ? Beyond::readOnly
                                        : Beyond::zeros;
  drive.image = ::open(argv[2], O_RDWR | O_CLOEXEC);
  struct stat imageInfo;
  const bool imageHoldsClaimed = drive.image >= 0 && fstat(drive.image, &imageInfo) == 0 &&
                                 static_cast<std::uint64_t>(imageInfo.st_size) >= drive.claimed;
  if (drive.image < 0 || drive.real == 0 || drive.claimed < drive.real || drive.head > drive.real ||
      (realistic && drive.head != 0) || (drive.formatted && (drive.wrap || !imageHoldsClaimed))) {
    std::fprintf(stderr, "counterfeit_drive: bad image or sizes\n");
    return 2;
  }
  std::signal(SIGUSR1, stopAnswering);
  std::signal(SIGUSR2, answerAgain);

  struct fuse_operations operations = {};
  operations.getattr = getattr;
  operations.readdir = readdir;
  operations.open = open;
  operations.read = read;
  operations.write = write;
  operations.flush = flush;
  operations.fsync = fsync;
  // In the foreground, until unmounted.
  std::string mountDir = argv[1];
  char* fuseArgs[] = {argv[0], const_cast<char*>("-f"), mountDir.data(), nullptr};
  return fuse_main(3, fuseArgs, &operations, nullptr);
}
