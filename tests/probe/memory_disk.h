// A disk kept in memory that behaves like the counterfeits the probe must
// name: it claims more than it keeps, and may wrap, drop, refuse writes,
// hide behind caches or stop answering; or it keeps what it claims and
// fails: unreadable sectors, refused writes, lost writes. Only what differs
// from the disk's original content is stored, so a disk of gigabytes costs
// little.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "probe/probe_disk.h"
#include "probe/probe_run.h"

namespace probe_test {

enum class Beyond {
  keeps,     // a genuine disk: real == claimed
  wraps,     // writes past the real size land at head + (address - real) % (real - head)
  zeros,     // past the real size, writes are lost and reads give 0x00
  ones,      // ... 0xFF
  stale,     // ... the bytes that were there before
  noise,     // ... other random bytes at every read
  readOnly,  // past the real size, writes fail
};

// How a cache chooses what to let go. Caches of every kind hold sectors by
// their address as written (before any wrap).
enum class CacheIndex {
  writeAge,    // the sector written longest ago goes first
  useAge,      // the sector written or read longest ago: reads keep it
  direct,      // sector n only in slot n % slots: a new write there evicts
  fourWays,    // sector n in set n % (slots / 4), oldest of the four out
};

// A span of the disk, in bytes: [from, to).
struct Span {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool holds(std::uint64_t offset, std::uint64_t length) const { return offset < to && offset + length > from; }
};

struct DiskShape {
  std::uint64_t claimed = 0;
  std::uint64_t real = 0;  // 0: the claimed size
  Beyond beyond = Beyond::keeps;
  std::uint64_t wrapHead = 0;  // wraps: the first bytes a wrap never lands on
  std::uint32_t sectorBytes = 512;
  std::uint64_t cacheBytes = 0;        // write cache in front
  CacheIndex cacheIndex = CacheIndex::writeAge;
  std::uint64_t smallCacheBytes = 0;   // a second cache beside it for writes of 4 KiB or less (by write age)
  std::uint64_t goneAfterWrites = 0;   // 0: never; else every call after that many writes fails
  Span unreadable;                     // reads that touch it fail
  Span unwritable;                     // writes that touch it fail
  std::uint64_t lostStripeBytes = 0;   // 0: none; else writes to every other stripe of this size are lost
};

class MemoryDisk : public probe::ProbeDisk {
 public:
  explicit MemoryDisk(const DiskShape& shape) : shape_(shape) {
    if (shape_.real == 0) shape_.real = shape_.claimed;
    big_.capacity = shape_.cacheBytes / 512;
    big_.index = shape_.cacheIndex;
    small_.capacity = shape_.smallCacheBytes / 512;
  }
  std::uint64_t bytes() const override { return shape_.claimed; }
  std::uint32_t sectorBytes() const override { return shape_.sectorBytes; }
  probe::DiskIo read(std::uint64_t offset, void* buffer, std::size_t length) override;
  probe::DiskIo write(std::uint64_t offset, const void* buffer, std::size_t length) override;

  // The disk answers again (a stick plugged in once more): caches are lost.
  void reconnect();
  // Whether every byte reads as it did before anything was written, once
  // the caches are on the medium.
  bool pristine();
  std::uint64_t writtenBytes() const { return writtenBytes_; }
  // The disk's original content of a sector: distinct bytes everywhere.
  static void originalSector(std::uint64_t sector, unsigned char* out);

 private:
  using Sector = std::array<unsigned char, 512>;
  // Sectors in sets, each set in the order of age (oldest first); a set
  // holds `ways` sectors. A cache by age is one set of all its sectors.
  struct Cache {
    std::uint64_t capacity = 0;  // sectors
    CacheIndex index = CacheIndex::writeAge;
    std::unordered_map<std::uint64_t, std::list<std::uint64_t>> sets;
    struct Held {
      Sector bytes;
      std::list<std::uint64_t>::iterator inSet;
      std::uint64_t written = 0;  // when, in writes to the disk: the caches reach the medium in that order
    };
    std::unordered_map<std::uint64_t, Held> held;
    std::uint64_t ways() const;
    std::uint64_t setOf(std::uint64_t sector) const { return sector % (capacity / ways()); }
  };
  void put(Cache& cache, std::uint64_t sector, const Sector& bytes);
  void drop(Cache& cache, std::uint64_t sector);
  void commit(std::uint64_t sector, const Sector& bytes);
  void readSector(std::uint64_t sector, unsigned char* out);
  std::uint64_t placeOf(std::uint64_t sector) const;  // where a sector past the real size lands
  void flushCaches();
  bool gone() const { return shape_.goneAfterWrites != 0 && writes_ >= shape_.goneAfterWrites; }

  DiskShape shape_;
  std::unordered_map<std::uint64_t, Sector> medium_;  // physical sectors that differ from the original
  Cache big_;
  Cache small_;
  std::uint64_t writes_ = 0;
  std::uint64_t sectorWrites_ = 0;
  std::uint64_t writtenBytes_ = 0;
  std::uint64_t noise_ = 0x6E6F697365ULL;  // noise: the state of its generator
};

// A journal in memory, and one that can be made to fail.
class MemoryJournal : public probe::JournalSink {
 public:
  bool append(const void* bytes, std::size_t length) override {
    if (failAppends || (failAfterAppends != 0 && appends >= failAfterAppends)) return false;
    ++appends;
    text.append(static_cast<const char*>(bytes), length);
    return true;
  }
  bool sync() override {
    ++syncs;
    return !failAppends && (failAfterAppends == 0 || appends < failAfterAppends);
  }
  std::string text;
  std::size_t syncs = 0;
  bool failAppends = false;
  std::size_t appends = 0;
  std::size_t failAfterAppends = 0;  // 0: never
};

// The probe's options for a disk in memory: its sizes divided by 16, so
// that caches of up to 16 MiB are outrun while the disk stays small and
// the test quick.
probe::ProbeOptions smallOptions(std::uint64_t seed);

}  // namespace probe_test
