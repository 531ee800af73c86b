// The volume device of a drive letter, opened for queries only: zero access
// needs no administrator rights and touches nothing on the drive.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>

#include "platform/platform.h"
#include "platform/windows/storage_descriptor.h"

namespace platform {

namespace {

using windows_layer::kDescriptorBufferBytes;

// Compilation stops if the system header places any of these descriptor fields somewhere other
// than the offset windows_layer names for it.
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == windows_layer::kRemovableMediaAt);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == windows_layer::kVendorIdOffsetAt);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == windows_layer::kProductIdOffsetAt);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset) ==
              windows_layer::kProductRevisionOffsetAt);

}  // namespace

DeviceHandle openVolumeDevice(char letter) {
  DeviceHandle device;
  // Index 4 is the '*', so the letter 'E' gives \\.\E:; the letter is used as given, without a
  // check.
  char path[] = "\\\\.\\*:";
  path[4] = letter;
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // On failure the device goes back as it was constructed, with neither handle nor letter set.
  if (handle != INVALID_HANDLE_VALUE) {
    device.handle = reinterpret_cast<std::intptr_t>(handle);
    device.letter = letter;
  }
  return device;
}

DeviceIdentity queryDeviceIdentity(const DeviceHandle& device) {
  // A device that is not open gives an empty identity, as does a failed query below.
  if (!deviceIsOpen(device)) return DeviceIdentity{};
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // DWORD-aligned, as the descriptor's fields are read from it.
  alignas(8) unsigned char buffer[kDescriptorBufferBytes] = {};
  DWORD returned = 0;
  // The descriptor and the strings it points to come back in the one buffer; returned, the count
  // of bytes the query filled, goes with it so that only those bytes are parsed.
  if (!DeviceIoControl(reinterpret_cast<HANDLE>(device.handle), IOCTL_STORAGE_QUERY_PROPERTY, &query,
                       sizeof query, buffer, sizeof buffer, &returned, nullptr)) {
    return DeviceIdentity{};
  }
  return windows_layer::identityFromDescriptor(buffer, returned);
}

// The handle and letter are cleared whether or not the device was open.
void closeVolumeDevice(DeviceHandle& device) {
  if (deviceIsOpen(device)) CloseHandle(reinterpret_cast<HANDLE>(device.handle));
  device.handle = kNoDevice;
  device.letter = 0;
}

}  // namespace platform
