/*
 * Turns the raw bytes of a storage device descriptor into a DeviceIdentity: the removable flag is
 * read directly, and each text goes through textAt, which uses fieldAt to read a 32-bit offset and
 * then copies the NUL-terminated text found there, every read bounded by the returned count.
 */
#include "platform/windows/storage_descriptor.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace platform::windows_layer {

namespace {

// The descriptor's fields are little-endian on every Windows system.
std::optional<std::uint32_t> fieldAt(const unsigned char* buffer, std::size_t returned, std::size_t at) {
  // A field needs all four of its bytes among the returned ones: with 16 returned, the field at 12
  // (bytes 12 to 15) is read, the one at 16 is not.
  if (returned < at + 4) return std::nullopt;
  return static_cast<std::uint32_t>(buffer[at]) | static_cast<std::uint32_t>(buffer[at + 1]) << 8 |
         static_cast<std::uint32_t>(buffer[at + 2]) << 16 | static_cast<std::uint32_t>(buffer[at + 3]) << 24;
}

std::optional<std::string> textAt(const unsigned char* buffer, std::size_t returned, std::size_t fieldAt_) {
  const std::optional<std::uint32_t> offset = fieldAt(buffer, returned, fieldAt_);
  if (!offset || *offset == 0 || *offset >= returned) return std::nullopt;
  const unsigned char* start = buffer + *offset;
  // The NUL is sought only up to the last returned byte, so a text without one is never read past
  // them.
  const void* end = std::memchr(start, '\0', returned - *offset);
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(start),
                     static_cast<std::size_t>(static_cast<const unsigned char*>(end) - start));
}

}  // namespace

DeviceIdentity identityFromDescriptor(const unsigned char* buffer, std::size_t returned) {
  DeviceIdentity identity;
  if (buffer == nullptr) return identity;
  if (returned > kDescriptorBufferBytes) returned = kDescriptorBufferBytes;
  // The flag counts only once at least 11 bytes came back; any nonzero byte there means removable.
  identity.removable = returned > kRemovableMediaAt && buffer[kRemovableMediaAt] != 0;
  identity.vendor = textAt(buffer, returned, kVendorIdOffsetAt);
  identity.product = textAt(buffer, returned, kProductIdOffsetAt);
  identity.revision = textAt(buffer, returned, kProductRevisionOffsetAt);
  return identity;
}

}  // namespace platform::windows_layer
