#include "memory_disk.h"

#include <cstring>

namespace probe_test {

void MemoryDisk::originalSector(std::uint64_t sector, unsigned char* out) {
  std::uint64_t state = sector * 0x9E3779B97F4A7C15ULL + 0x1234567;
  for (std::size_t i = 0; i < 512; i += 8) {
    state ^= state >> 29;
    state *= 0xBF58476D1CE4E5B9ULL;
    state ^= state >> 32;
    std::memcpy(out + i, &state, 8);
  }
}

void MemoryDisk::commit(std::uint64_t sector, const Sector& bytes) {
  const std::uint64_t realSectors = shape_.real / 512;
  if (sector >= realSectors) {
    if (shape_.beyond != Beyond::wraps) return;  // lost
    sector %= realSectors;
  }
  Sector original;
  originalSector(sector, original.data());
  if (original == bytes) {
    medium_.erase(sector);
  } else {
    medium_[sector] = bytes;
  }
}

void MemoryDisk::readSector(std::uint64_t sector, unsigned char* out) const {
  for (const Cache* cache : {&small_, &big_}) {
    const auto held = cache->held.find(sector);
    if (held != cache->held.end()) {
      std::memcpy(out, held->second.first.data(), 512);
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
      case Beyond::stale:
      case Beyond::readOnly:
      case Beyond::keeps:
        originalSector(sector, out);
        return;
      case Beyond::wraps:
        sector %= realSectors;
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

void MemoryDisk::put(Cache& cache, std::uint64_t sector, const Sector& bytes) {
  const auto held = cache.held.find(sector);
  if (held != cache.held.end()) {
    held->second.first = bytes;
    cache.order.splice(cache.order.end(), cache.order, held->second.second);
    return;
  }
  cache.order.push_back(sector);
  cache.held.emplace(sector, std::make_pair(bytes, std::prev(cache.order.end())));
  while (cache.held.size() > cache.capacity) {
    const std::uint64_t oldest = cache.order.front();
    cache.order.pop_front();
    const auto out = cache.held.find(oldest);
    commit(oldest, out->second.first);
    cache.held.erase(out);
  }
}

probe::DiskIo MemoryDisk::read(std::uint64_t offset, void* buffer, std::size_t length) {
  if (gone()) return probe::DiskIo::gone;
  if (offset % shape_.sectorBytes != 0 || length % shape_.sectorBytes != 0 || offset + length > shape_.claimed) {
    return probe::DiskIo::failed;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < length; done += 512) readSector((offset + done) / 512, out + done);
  return probe::DiskIo::ok;
}

probe::DiskIo MemoryDisk::write(std::uint64_t offset, const void* buffer, std::size_t length) {
  if (gone()) return probe::DiskIo::gone;
  if (offset % shape_.sectorBytes != 0 || length % shape_.sectorBytes != 0 || offset + length > shape_.claimed) {
    return probe::DiskIo::failed;
  }
  ++writes_;
  if (shape_.beyond == Beyond::readOnly && offset + length > shape_.real) return probe::DiskIo::failed;
  writtenBytes_ += length;
  const auto* in = static_cast<const unsigned char*>(buffer);
  Cache& cache = length <= 4096 && small_.capacity > 0 ? small_ : big_;
  for (std::size_t done = 0; done < length; done += 512) {
    Sector bytes;
    std::memcpy(bytes.data(), in + done, 512);
    const std::uint64_t sector = (offset + done) / 512;
    // A newer copy replaces one the other cache holds.
    Cache& other = &cache == &small_ ? big_ : small_;
    const auto stale = other.held.find(sector);
    if (stale != other.held.end()) {
      other.order.erase(stale->second.second);
      other.held.erase(stale);
    }
    if (cache.capacity > 0) {
      put(cache, sector, bytes);
    } else {
      commit(sector, bytes);
    }
  }
  return probe::DiskIo::ok;
}

void MemoryDisk::flushCaches() {
  for (Cache* cache : {&small_, &big_}) {
    for (const std::uint64_t sector : cache->order) commit(sector, cache->held.at(sector).first);
    cache->order.clear();
    cache->held.clear();
  }
}

void MemoryDisk::reconnect() {
  // What the caches held never reached the medium.
  for (Cache* cache : {&small_, &big_}) {
    cache->order.clear();
    cache->held.clear();
  }
  shape_.goneAfterWrites = 0;
}

bool MemoryDisk::pristine() {
  flushCaches();
  return medium_.empty();
}

}  // namespace probe_test
