// What the probe needs of a disk and of the journal that keeps the disk's
// own bytes: two small interfaces, so that the probe runs on a real raw disk
// (raw_disk.h) and, in its tests, on a disk kept in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace probe {

// gone: the disk stopped answering; nothing more is asked of it then.
enum class DiskIo { ok, failed, gone };

class ProbeDisk {
 public:
  virtual ~ProbeDisk() = default;
  virtual std::uint64_t bytes() const = 0;        // the capacity the disk claims
  virtual std::uint32_t sectorBytes() const = 0;  // offsets and lengths align to it
  // Offsets and lengths are multiples of sectorBytes(). A write has reached
  // the disk (past every cache of the system) when it returns.
  [[nodiscard]] virtual DiskIo read(std::uint64_t offset, void* buffer, std::size_t length) = 0;
  [[nodiscard]] virtual DiskIo write(std::uint64_t offset, const void* buffer, std::size_t length) = 0;
};

// The journal's file: bytes appended at its end; sync() returns once they
// are on the journal's medium.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  [[nodiscard]] virtual bool append(const void* bytes, std::size_t length) = 0;
  [[nodiscard]] virtual bool sync() = 0;
};

}  // namespace probe
