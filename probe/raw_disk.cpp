/*
 * RawDisk puts a platform raw device behind ProbeDisk, passing every read and write through one 4
 * MiB buffer it allocates at construction and frees with the device; FileJournal hands appends,
 * syncs and close to the platform's journal file.
 */
#include "probe/raw_disk.h"

#include <algorithm>
#include <cstring>

#include "platform/raw_device.h"

namespace probe {
namespace {

// Longer requests go in pieces of at most this: a 10 MiB read is three calls of 4, 4 and 2 MiB.
constexpr std::size_t kBufferBytes = 4u << 20;

DiskIo fromRaw(platform::RawIo io) {
  switch (io) {
    case platform::RawIo::ok:
      return DiskIo::ok;
    case platform::RawIo::gone:
      return DiskIo::gone;
    case platform::RawIo::failed:
      break;
  }
  return DiskIo::failed;
}

}  // namespace

// Capacity and sector size are taken once from the device's facts.
RawDisk::RawDisk(platform::RawDevice* device) : device_(device), facts_(platform::rawDeviceFacts(device)) {
  bytes_ = facts_.bytes;
  sectorBytes_ = facts_.sectorBytes;
  buffer_ = platform::allocateRawBuffer(kBufferBytes);
}

RawDisk::~RawDisk() {
  platform::freeRawBuffer(buffer_);
  platform::closeRawDevice(device_);
}

DiskIo RawDisk::read(std::uint64_t offset, void* buffer, std::size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  // A zero length returns ok without touching the device; the first piece not ok ends the loop
  // with its result, earlier pieces already copied out.
  for (std::size_t done = 0; done < length;) {
    const std::size_t piece = std::min(kBufferBytes, length - done);
    const DiskIo io = fromRaw(platform::readRaw(device_, offset + done, buffer_, piece));
    if (io != DiskIo::ok) return io;
    std::memcpy(out + done, buffer_, piece);
    done += piece;
  }
  return DiskIo::ok;
}

DiskIo RawDisk::write(std::uint64_t offset, const void* buffer, std::size_t length) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  for (std::size_t done = 0; done < length;) {
    const std::size_t piece = std::min(kBufferBytes, length - done);
    std::memcpy(buffer_, in + done, piece);
    const DiskIo io = fromRaw(platform::writeRaw(device_, offset + done, buffer_, piece));
    if (io != DiskIo::ok) return io;
    done += piece;
  }
  return DiskIo::ok;
}

bool FileJournal::append(const void* bytes, std::size_t length) {
  return platform::appendJournal(file_, bytes, length);
}

bool FileJournal::sync() { return platform::syncJournal(file_); }

void FileJournal::close() {
  platform::closeJournal(file_);
  // Cleared so the handle is not used after closing.
  file_ = nullptr;
}

}  // namespace probe
