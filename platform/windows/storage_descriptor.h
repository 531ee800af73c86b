// Reading the identity out of the storage device descriptor that the
// property query returns. Kept free of system headers so that crafted
// buffers can test it on any system.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace platform::windows_layer {

// The buffer the descriptor is queried into.
constexpr std::size_t kDescriptorBufferBytes = 1024;

// Byte positions of the fields used, in the descriptor's fixed layout.
constexpr std::size_t kRemovableMediaAt = 10;
constexpr std::size_t kVendorIdOffsetAt = 12;
constexpr std::size_t kProductIdOffsetAt = 16;
constexpr std::size_t kProductRevisionOffsetAt = 20;

// The removable flag and the three texts, taken byte for byte. Only the
// returned bytes count: a field that lies beyond them, an offset of 0, an
// offset at or beyond the returned bytes, or a text whose terminating NUL
// is not among them gives an absent text (removable false for the flag).
DeviceIdentity identityFromDescriptor(const unsigned char* buffer, std::size_t returned);

}  // namespace platform::windows_layer
