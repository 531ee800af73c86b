// A span of the disk's bytes: where it starts and how many bytes it holds.
#pragma once

#include <cstdint>

namespace probe {

struct Extent {
  std::uint64_t start = 0;
  std::uint64_t length = 0;

  std::uint64_t end() const { return start + length; }
  bool overlaps(const Extent& other) const { return start < other.end() && other.start < end(); }
  // Whether `next` begins at or after this one's end and no more than
  // `gap` bytes past it.
  bool followedWithin(const Extent& next, std::uint64_t gap) const {
    return next.start >= end() && next.start <= end() + gap;
  }
  friend bool operator==(const Extent&, const Extent&) = default;
};

inline std::uint64_t alignDown(std::uint64_t value, std::uint64_t step) { return value - value % step; }

// The extent [from, to).
inline Extent extentBetween(std::uint64_t from, std::uint64_t to) { return Extent{from, to - from}; }

}  // namespace probe
