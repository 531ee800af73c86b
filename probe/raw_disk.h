// The probe's disk and journal on the platform's raw-disk layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "probe/probe_disk.h"

namespace platform {
struct RawDevice;
struct JournalFile;
}  // namespace platform

namespace probe {

// A raw disk opened by the caller; transfers go through a buffer aligned
// for unbuffered transfers.
class RawDisk : public ProbeDisk {
 public:
  explicit RawDisk(platform::RawDevice* device);
  ~RawDisk() override;
  RawDisk(const RawDisk&) = delete;
  RawDisk& operator=(const RawDisk&) = delete;

  bool ready() const { return buffer_ != nullptr; }
  std::uint64_t bytes() const override { return bytes_; }
  std::uint32_t sectorBytes() const override { return sectorBytes_; }
  DiskIo read(std::uint64_t offset, void* buffer, std::size_t length) override;
  DiskIo write(std::uint64_t offset, const void* buffer, std::size_t length) override;

 private:
  platform::RawDevice* device_;
  std::uint64_t bytes_ = 0;
  std::uint32_t sectorBytes_ = 512;
  void* buffer_ = nullptr;
};

class FileJournal : public JournalSink {
 public:
  explicit FileJournal(platform::JournalFile* file) : file_(file) {}
  bool append(const void* bytes, std::size_t length) override;
  bool sync() override;

 private:
  platform::JournalFile* file_;
};

}  // namespace probe
