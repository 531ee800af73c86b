/*
 * Simulates a disk whose writes go through write(), which checks alignment, size and refusals and
 * then sends each sector into the small cache, the big cache or straight to commit(). A cache that
 * holds more than its ways evicts the oldest sector of the set through commit(). commit() applies
 * lost stripes and wraps, discards other writes past the real size, and stores only sectors that
 * differ from originalSector() in medium_. Reads look in the caches first, then apply the
 * behaviour past the real size, then medium_, then the original bytes. flushCaches() commits in
 * write order, and reconnect() throws the caches away.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace probe_test {

// Each 8-byte word comes from one more mixing step on a state seeded by the sector number, so a
// sector always yields the same bytes and an unchanged sector needs no storage.
void MemoryDisk::originalSector(std::uint64_t sector, unsigned char* out) {
  std::uint64_t state = sector * 0x9E3779B97F4A7C15ULL + 0x1234567;
  for (std::size_t i = 0; i < 512; i += 8) {
    state ^= state >> 29;
    state *= 0xBF58476D1CE4E5B9ULL;
    state ^= state >> 32;
    std::memcpy(out + i, &state, 8);
  }
}

// With 8 slots, fourWays gives 4 ways and setOf is sector % 2; a cache by age has ways equal to
// its capacity, so it is one set.
std::uint64_t MemoryDisk::Cache::ways() const {
  switch (index) {
    case CacheIndex::direct: return 1;
    case CacheIndex::fourWays: return capacity >= 4 ? 4 : 1;
    case CacheIndex::writeAge:
    case CacheIndex::useAge: break;
  }
  return capacity;
}

// Called only for sectors at or past the real size. With real 64 MiB (131072 sectors) and a 1 MiB
// head (2048 sectors), sector 131077 lands at 2048 + 5 % 129024 = 2053.
std::uint64_t MemoryDisk::placeOf(std::uint64_t sector) const {
  const std::uint64_t realSectors = shape_.real / 512;
  const std::uint64_t headSectors = shape_.wrapHead / 512;
  return headSectors + (sector - realSectors) % (realSectors - headSectors);
}

// Stripes are judged on the address as written, before any wrap. With a 1 MiB stripe, sector 2048
// starts at byte 1 MiB, stripe 1 is odd, so the write is lost.
void MemoryDisk::commit(std::uint64_t sector, const Sector& bytes) {
  if (shape_.lostStripeBytes != 0 && (sector * 512 / shape_.lostStripeBytes) % 2 == 1) return;  // lost
  if (sector >= shape_.real / 512) {
    if (shape_.beyond != Beyond::wraps) return;  // lost
    sector = placeOf(sector);
  }
  Sector original;
  originalSector(sector, original.data());
  // Erasing on a match keeps medium_ to differing sectors only, which pristine() relies on.
  if (original == bytes) {
    medium_.erase(sector);
  } else {
    medium_[sector] = bytes;
  }
}

// The caches are keyed by the address as written, so a hit is served before any wrap mapping.
// Under useAge a hit moves the sector to the newest end of its set.
void MemoryDisk::readSector(std::uint64_t sector, unsigned char* out) {
  for (Cache* cache : {&small_, &big_}) {
    const auto held = cache->held.find(sector);
    if (held != cache->held.end()) {
      std::memcpy(out, held->second.bytes.data(), 512);
      if (cache->index == CacheIndex::useAge) {
        std::list<std::uint64_t>& set = cache->sets[cache->setOf(sector)];
        set.splice(set.end(), set, held->second.inSet);
      }
      return;
    }
  }
  const std::uint64_t realSectors = shape_.real / 512;
  if (sector >= realSectors) {
    switch (shape_.beyond) {
      case Beyond::zeros:
        std::memset(out, 0x00, 512);
        return;
      case Beyond::ones:
        std::memset(out, 0xFF, 512);
        return;
      case Beyond::noise:
        for (std::size_t i = 0; i < 512; i += 8) {
          noise_ = noise_ * 6364136223846793005ULL + 1442695040888963407ULL;
          const std::uint64_t word = noise_ ^ (noise_ >> 29);
          std::memcpy(out + i, &word, 8);
        }
        return;
      // Nothing written past the real size reaches the medium here, so these always read the
      // original bytes.
      case Beyond::stale:
      case Beyond::readOnly:
      case Beyond::keeps:
        originalSector(sector, out);
        return;
      case Beyond::wraps:
        sector = placeOf(sector);
        break;
    }
  }
  const auto kept = medium_.find(sector);
  if (kept != medium_.end()) {
    std::memcpy(out, kept->second.data(), 512);
  } else {
    originalSector(sector, out);
  }
}

// Each sector written stamps a fresh sectorWrites_ value. Rewriting a held sector refreshes it in
// place and never evicts; a new sector may push out the oldest sectors of its set through
// commit().
void MemoryDisk::put(Cache& cache, std::uint64_t sector, const Sector& bytes) {
  std::list<std::uint64_t>& set = cache.sets[cache.setOf(sector)];
  const auto held = cache.held.find(sector);
  ++sectorWrites_;
  if (held != cache.held.end()) {
    held->second.bytes = bytes;
    held->second.written = sectorWrites_;
    set.splice(set.end(), set, held->second.inSet);
    return;
  }
  set.push_back(sector);
  cache.held.emplace(sector, Cache::Held{bytes, std::prev(set.end()), sectorWrites_});
  while (set.size() > cache.ways()) {
    const std::uint64_t oldest = set.front();
    set.pop_front();
    const auto out = cache.held.find(oldest);
    commit(oldest, out->second.bytes);
    cache.held.erase(out);
  }
}

// Discards a cached copy without committing it.
void MemoryDisk::drop(Cache& cache, std::uint64_t sector) {
  const auto stale = cache.held.find(sector);
  if (stale == cache.held.end()) return;
  cache.sets[cache.setOf(sector)].erase(stale->second.inSet);
  cache.held.erase(stale);
}

probe::DiskIo MemoryDisk::read(std::uint64_t offset, void* buffer, std::size_t length) {
  if (gone()) return probe::DiskIo::gone;
  if (offset % shape_.sectorBytes != 0 || length % shape_.sectorBytes != 0 || offset + length > shape_.claimed) {
    return probe::DiskIo::failed;
  }
  // A read that touches the unreadable span fails as a whole, with no bytes copied.
  if (shape_.unreadable.holds(offset, length)) return probe::DiskIo::failed;
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < length; done += 512) readSector((offset + done) / 512, out + done);
  return probe::DiskIo::ok;
}

probe::DiskIo MemoryDisk::write(std::uint64_t offset, const void* buffer, std::size_t length) {
  if (gone()) return probe::DiskIo::gone;
  if (offset % shape_.sectorBytes != 0 || length % shape_.sectorBytes != 0 || offset + length > shape_.claimed) {
    return probe::DiskIo::failed;
  }
  // Counted before the refusals below, so a refused write also brings the disk closer to gone.
  ++writes_;
  if (shape_.beyond == Beyond::readOnly && offset + length > shape_.real) return probe::DiskIo::failed;
  if (shape_.unwritable.holds(offset, length)) return probe::DiskIo::failed;
  writtenBytes_ += length;
  const auto* in = static_cast<const unsigned char*>(buffer);
  // Writes of 4096 bytes or less use the small cache when it has room; a big cache of zero
  // capacity commits at once.
  Cache& cache = length <= 4096 && small_.capacity > 0 ? small_ : big_;
  Cache& other = &cache == &small_ ? big_ : small_;
  for (std::size_t done = 0; done < length; done += 512) {
    Sector bytes;
    std::memcpy(bytes.data(), in + done, 512);
    const std::uint64_t sector = (offset + done) / 512;
    drop(other, sector);  // a newer copy replaces one the other cache holds
    if (cache.capacity > 0) {
      put(cache, sector, bytes);
    } else {
      commit(sector, bytes);
    }
  }
  return probe::DiskIo::ok;
}

void MemoryDisk::flushCaches() {
  std::vector<std::pair<std::uint64_t, const Cache::Held*>> byAge;
  for (Cache* cache : {&small_, &big_}) {
    for (const auto& [sector, held] : cache->held) byAge.emplace_back(sector, &held);
  }
  // Sorted by write stamp, so where a wrap puts two sectors on one place, the later write lands
  // last.
  std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.second->written < b.second->written; });
  for (const auto& [sector, held] : byAge) commit(sector, held->bytes);
  for (Cache* cache : {&small_, &big_}) {
    cache->sets.clear();
    cache->held.clear();
  }
}

void MemoryDisk::reconnect() {
  // What the caches held never reached the medium.
  for (Cache* cache : {&small_, &big_}) {
    cache->sets.clear();
    cache->held.clear();
  }
  // writes_ is kept, but clearing the limit lets every later call succeed.
  shape_.goneAfterWrites = 0;
}

bool MemoryDisk::pristine() {
  // Flushing first makes cached writes count; lost writes never reach medium_ and so leave the
  // disk pristine.
  flushCaches();
  return medium_.empty();
}

probe::ProbeOptions smallOptions(std::uint64_t seed) {
  probe::ProbeOptions options;
  probe::ProbeLimits& limits = options.limits;
  // Each stage and size limit is divided by 16.
  for (std::uint64_t& stage : limits.stages) stage /= 16;
  limits.largestCache /= 16;
  limits.smallestGap /= 16;
  limits.tagSpacing /= 16;
  limits.scanBytes /= 16;
  limits.moveSpan /= 16;
  limits.chunkBytes /= 16;
  limits.batchBytes /= 16;
  options.seed = seed;
  options.name = "memory";
  options.identity = "memory disk";
  return options;
}

}  // namespace probe_test
