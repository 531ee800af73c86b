// The probe's disk and journal on the platform's raw-disk layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/raw_device.h"
#include "probe/probe_disk.h"

namespace probe {

// A whole disk opened raw, owned from the open on and closed with this
// object; transfers go through a buffer aligned for unbuffered transfers.
class RawDisk : public ProbeDisk {
 public:
  // Takes the device over (platform::openRawDevice's).
  explicit RawDisk(platform::RawDevice* device);
  ~RawDisk() override;
  RawDisk(const RawDisk&) = delete;
  RawDisk& operator=(const RawDisk&) = delete;

  bool ready() const { return buffer_ != nullptr; }
  const platform::RawFacts& facts() const { return facts_; }
  std::uint64_t bytes() const override { return bytes_; }
  std::uint32_t sectorBytes() const override { return sectorBytes_; }
  DiskIo read(std::uint64_t offset, void* buffer, std::size_t length) override;
  DiskIo write(std::uint64_t offset, const void* buffer, std::size_t length) override;

 private:
  platform::RawDevice* device_;
  platform::RawFacts facts_;
  std::uint64_t bytes_ = 0;
  std::uint32_t sectorBytes_ = 512;
  void* buffer_ = nullptr;
};

// A journal file, owned and closed with this object or by close().
class FileJournal : public JournalSink {
 public:
  // Takes the file over (platform::createJournal's).
  explicit FileJournal(platform::JournalFile* file) : file_(file) {}
  ~FileJournal() override { close(); }
  FileJournal(const FileJournal&) = delete;
  FileJournal& operator=(const FileJournal&) = delete;

  bool append(const void* bytes, std::size_t length) override;
  bool sync() override;
  bool isOpen() const { return file_ != nullptr; }
  // Closes the file, so that it can be removed; appends fail afterwards.
  void close();

 private:
  platform::JournalFile* file_;
};

}  // namespace probe
