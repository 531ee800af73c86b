// The raw device's checks and buffers, the same on every system; the
// system's own part moves the bytes.
#include <cstring>
#include <new>

#include "platform/raw_device_system.h"

namespace platform {
namespace raw_layer {

RawOpen openedDevice(RawDevice* device) {
  RawOpen result;
  result.device = device;
  return result;
}

RawOpen refusedOpen(RawRefusal refusal, std::string detail) {
  RawOpen result;
  result.refusal = refusal;
  result.detail = std::move(detail);
  return result;
}

bool usableSectorSize(std::uint64_t sectorBytes) {
  return sectorBytes > 0 && sectorBytes <= kBufferAlignment && kBufferAlignment % sectorBytes == 0;
}

}  // namespace raw_layer

namespace {

// An unbuffered transfer takes whole sectors to and from an aligned buffer;
// one that reaches past the end of the disk is refused before it starts.
bool transferFits(const RawFacts& facts, std::uint64_t offset, const void* buffer, std::size_t bytes) {
  const std::uint64_t sector = facts.sectorBytes;
  return offset % sector == 0 && bytes % sector == 0 &&
         reinterpret_cast<std::uintptr_t>(buffer) % raw_layer::kBufferAlignment == 0 && offset <= facts.bytes &&
         bytes <= facts.bytes - offset;
}

RawIo checkedTransfer(RawDevice* device, std::uint64_t offset, void* readInto, const void* writeFrom,
                      std::size_t bytes) {
  if (!device) return RawIo::failed;
  if (!transferFits(raw_layer::factsOf(*device), offset, readInto ? readInto : writeFrom, bytes)) return RawIo::failed;
  return raw_layer::moveBytes(*device, offset, readInto, writeFrom, bytes);
}

}  // namespace

RawFacts rawDeviceFacts(const RawDevice* device) { return device ? raw_layer::factsOf(*device) : RawFacts{}; }

RawIo readRaw(RawDevice* device, std::uint64_t offset, void* buffer, std::size_t bytes) {
  return checkedTransfer(device, offset, buffer, nullptr, bytes);
}

RawIo writeRaw(RawDevice* device, std::uint64_t offset, const void* buffer, std::size_t bytes) {
  return checkedTransfer(device, offset, nullptr, buffer, bytes);
}

void* allocateRawBuffer(std::size_t bytes) {
  constexpr std::size_t kAlignment = raw_layer::kBufferAlignment;
  const std::size_t rounded = bytes == 0 ? kAlignment : (bytes + kAlignment - 1) / kAlignment * kAlignment;
  void* buffer = ::operator new(rounded, std::align_val_t{kAlignment}, std::nothrow);
  if (buffer) std::memset(buffer, 0, rounded);
  return buffer;
}

void freeRawBuffer(void* buffer) { ::operator delete(buffer, std::align_val_t{raw_layer::kBufferAlignment}); }

}  // namespace platform
