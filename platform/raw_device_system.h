// Inside the raw device: what is the same on every system (the checks a
// transfer must pass, the refusal record, the sector sizes the probe can
// work with) and the two things each system supplies, the facts of an open
// device and the moving of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/raw_device.h"

namespace platform::raw_layer {

// Transfer buffers are aligned to this; a sector must divide it.
constexpr std::size_t kBufferAlignment = 4096;

// What openRawDevice gives: the device opened, or why not.
RawOpen openedDevice(RawDevice* device);
RawOpen refusedOpen(RawRefusal refusal, std::string detail);

// A logical sector the probe's aligned buffers fit: a whole fraction of
// kBufferAlignment.
bool usableSectorSize(std::uint64_t sectorBytes);

// Each system's own.
const RawFacts& factsOf(const RawDevice& device);
// Moves the bytes between the disk and readInto (a read) or writeFrom (a
// write), for a transfer the shared checks let through: whole sectors, an
// aligned buffer, all of it on the disk.
RawIo moveBytes(RawDevice& device, std::uint64_t offset, void* readInto, const void* writeFrom, std::size_t bytes);

}  // namespace platform::raw_layer
