// The physical disk behind a drive letter, opened raw. Windows lets a
// program write to the sectors of a mounted volume only once that volume is
// locked and dismounted, and a locked volume cannot be opened by anyone
// else: so every volume of the disk is locked and dismounted first and kept
// locked until the probe closes the disk. FILE_FLAG_NO_BUFFERING takes
// transfers past the system's cache (offsets, lengths and buffers aligned
// to the sector), FILE_FLAG_WRITE_THROUGH makes each write reach the disk
// before it returns.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/raw_device.h"
#include "platform/raw_device_system.h"
#include "platform/windows/raw/io_errors.h"
#include "platform/windows/storage_descriptor.h"
#include "platform/windows/volume_key.h"

namespace platform {

struct RawDevice {
  HANDLE disk = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> lockedVolumes;
  RawFacts facts;
};

const RawFacts& raw_layer::factsOf(const RawDevice& device) { return device.facts; }

namespace {

using raw_layer::refusedOpen;

std::string systemWords(DWORD error) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof text, nullptr);
  std::string words(text, length);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return words.empty() ? "error " + std::to_string(error) : words;
}

RawRefusal refusalOfOpenError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return RawRefusal::notPermitted;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return RawRefusal::inUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED: return RawRefusal::notFound;
    default: return RawRefusal::failed;
  }
}

// The table's numbers are the system's.
static_assert(windows_layer::win32_error::ioDevice == ERROR_IO_DEVICE);
static_assert(windows_layer::win32_error::crc == ERROR_CRC);
static_assert(windows_layer::win32_error::sectorNotFound == ERROR_SECTOR_NOT_FOUND);
static_assert(windows_layer::win32_error::seek == ERROR_SEEK);
static_assert(windows_layer::win32_error::readFault == ERROR_READ_FAULT);
static_assert(windows_layer::win32_error::writeFault == ERROR_WRITE_FAULT);
static_assert(windows_layer::win32_error::genFailure == ERROR_GEN_FAILURE);
static_assert(windows_layer::win32_error::diskOperationFailed == ERROR_DISK_OPERATION_FAILED);
static_assert(windows_layer::win32_error::writeProtect == ERROR_WRITE_PROTECT);
static_assert(windows_layer::win32_error::deviceNotConnected == ERROR_DEVICE_NOT_CONNECTED);
static_assert(windows_layer::win32_error::deviceRemoved == ERROR_DEVICE_REMOVED);
static_assert(windows_layer::win32_error::devNotExist == ERROR_DEV_NOT_EXIST);
static_assert(windows_layer::win32_error::notReady == ERROR_NOT_READY);
static_assert(windows_layer::win32_error::noMediaInDrive == ERROR_NO_MEDIA_IN_DRIVE);
static_assert(windows_layer::win32_error::mediaChanged == ERROR_MEDIA_CHANGED);
static_assert(windows_layer::win32_error::fileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(windows_layer::win32_error::semTimeout == ERROR_SEM_TIMEOUT);
static_assert(windows_layer::win32_error::timeout == ERROR_TIMEOUT);
static_assert(windows_layer::win32_error::badUnit == ERROR_BAD_UNIT);

// After a device error: a disk whose first sector cannot be read either has
// stopped answering; one that still reads has failed this one transfer.
bool stillAnswers(RawDevice* device) {
  void* sector = allocateRawBuffer(device->facts.sectorBytes);
  if (!sector) return true;
  OVERLAPPED place{};
  DWORD got = 0;
  const BOOL ok = ReadFile(device->disk, sector, device->facts.sectorBytes, &got, &place);
  freeRawBuffer(sector);
  return ok && got == device->facts.sectorBytes;
}

// What a failed transfer's error says: the disk gone, or this one transfer.
RawIo failureOf(RawDevice* device, DWORD error) {
  switch (windows_layer::classifyIoError(error)) {
    case windows_layer::IoFailure::gone: return RawIo::gone;
    case windows_layer::IoFailure::checkAgain: return stillAnswers(device) ? RawIo::failed : RawIo::gone;
    case windows_layer::IoFailure::failed: break;
  }
  return RawIo::failed;
}

// "E:", "E:\", "E:/", "E", either case: the letter, else 0.
char letterOf(const char* name) {
  if (!name) return 0;
  const char c = name[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
  const std::string rest = name + 1;
  if (!(rest.empty() || rest == ":" || rest == ":\\" || rest == ":/")) return 0;
  return static_cast<char>(c & ~0x20);
}

HANDLE openForQueries(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The disks a volume lies on (one for a plain partition, several for a
// spanned or striped volume); nothing when the volume is on no disk.
std::vector<DWORD> disksOfVolume(HANDLE volume) {
  std::vector<DWORD> disks;
  alignas(8) unsigned char buffer[sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT)] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, sizeof buffer, &returned,
                       nullptr)) {
    return disks;
  }
  const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer);
  for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 32; ++i) disks.push_back(extents->Extents[i].DiskNumber);
  return disks;
}

std::vector<DWORD> disksOfPath(const std::string& volumePath) {
  HANDLE volume = openForQueries(volumePath);
  if (volume == INVALID_HANDLE_VALUE) return {};
  std::vector<DWORD> disks = disksOfVolume(volume);
  CloseHandle(volume);
  return disks;
}

bool contains(const std::vector<DWORD>& disks, DWORD disk) {
  for (DWORD d : disks) {
    if (d == disk) return true;
  }
  return false;
}

// Every volume with a piece on the disk, as \\?\Volume{...} without the
// closing backslash (the form that opens the volume itself).
std::vector<std::string> volumesOnDisk(DWORD disk) {
  std::vector<std::string> volumes;
  char name[MAX_PATH + 1];
  HANDLE search = FindFirstVolumeA(name, sizeof name);
  if (search == INVALID_HANDLE_VALUE) return volumes;
  do {
    std::string volume = name;
    if (!volume.empty() && volume.back() == '\\') volume.pop_back();
    if (contains(disksOfPath(volume), disk)) volumes.push_back(volume);
  } while (FindNextVolumeA(search, name, sizeof name));
  FindVolumeClose(search);
  return volumes;
}

// The letters and folders a volume is mounted at, for telling the user.
std::string placesOf(const std::string& volume) {
  char places[1024] = {};
  DWORD length = 0;
  if (!GetVolumePathNamesForVolumeNameA((volume + "\\").c_str(), places, sizeof places, &length)) return volume;
  std::string text;
  for (const char* place = places; *place; place += std::strlen(place) + 1) {
    if (!text.empty()) text += ", ";
    text += place;
  }
  return text.empty() ? volume : text;
}

void releaseVolumes(std::vector<HANDLE>* volumes) {
  for (HANDLE volume : *volumes) {
    DWORD returned = 0;
    DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
    CloseHandle(volume);
  }
  volumes->clear();
}

// Why the letter's volume may not be probed, before anything is opened for
// writing; the disk it is on in *disk.
RawRefusal checkLetter(char letter, DWORD* disk, std::string* detail) {
  const std::string root = std::string(1, letter) + ":\\";
  const UINT type = GetDriveTypeA(root.c_str());
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) {
    *detail = root;
    return RawRefusal::notFound;
  }
  char windowsDirectory[MAX_PATH + 1];
  const UINT length = GetSystemWindowsDirectoryA(windowsDirectory, sizeof windowsDirectory);
  const bool knowSystem = length > 0 && length < sizeof windowsDirectory;
  const std::string key = windows_layer::volumeKey(root);
  if (knowSystem && !key.empty() && key == windows_layer::volumeKey(windowsDirectory)) {
    *detail = windowsDirectory;
    return RawRefusal::systemDisk;
  }
  if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) {
    *detail = "not a disk";
    return RawRefusal::notWholeDevice;
  }
  const std::vector<DWORD> disks = disksOfPath("\\\\.\\" + std::string(1, letter) + ":");
  if (disks.size() != 1) {
    *detail = disks.empty() ? "not on a disk" : "a volume on several disks";
    return RawRefusal::notWholeDevice;
  }
  *disk = disks[0];
  if (knowSystem) {
    const std::string systemVolume = "\\\\.\\" + std::string(1, windowsDirectory[0]) + ":";
    if (contains(disksOfPath(systemVolume), *disk)) {
      *detail = windowsDirectory;
      return RawRefusal::systemDisk;
    }
  }
  return RawRefusal::none;
}

}  // namespace

std::string rawDiskKey(const char* name) {
  const char letter = letterOf(name);
  if (letter == 0) return std::string();
  const std::vector<DWORD> disks = disksOfPath("\\\\.\\" + std::string(1, letter) + ":");
  return disks.size() == 1 ? "PhysicalDrive" + std::to_string(disks[0]) : std::string();
}

RawOpen openRawDevice(const char* name) {
  const char letter = letterOf(name);
  if (letter == 0) return refusedOpen(RawRefusal::notFound, "a drive letter, such as E:");
  DWORD diskNumber = 0;
  std::string detail;
  RawRefusal refusal = checkLetter(letter, &diskNumber, &detail);
  if (refusal != RawRefusal::none) return refusedOpen(refusal, detail);

  auto* device = new RawDevice;
  auto giveUp = [device](RawRefusal why, std::string words) {
    releaseVolumes(&device->lockedVolumes);
    if (device->disk != INVALID_HANDLE_VALUE) CloseHandle(device->disk);
    delete device;
    return refusedOpen(why, std::move(words));
  };

  // Every volume of the disk locked and dismounted: nobody else may use
  // them, and no file system writes to the disk while the probe does.
  for (const std::string& volumeName : volumesOnDisk(diskNumber)) {
    HANDLE volume = CreateFileA(volumeName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return giveUp(refusalOfOpenError(error), placesOf(volumeName) + ": " + systemWords(error));
    }
    DWORD returned = 0;
    if (!DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) {
      CloseHandle(volume);
      return giveUp(RawRefusal::inUse, placesOf(volumeName));
    }
    device->lockedVolumes.push_back(volume);
    if (!DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) {
      return giveUp(RawRefusal::inUse, placesOf(volumeName));
    }
  }

  const std::string diskPath = "\\\\.\\PhysicalDrive" + std::to_string(diskNumber);
  device->disk = CreateFileA(diskPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (device->disk == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return giveUp(refusalOfOpenError(error), systemWords(error));
  }
  // Checked again with the volumes locked: each still lies on this disk,
  // and no volume came to the disk in between.
  for (HANDLE volume : device->lockedVolumes) {
    if (!contains(disksOfVolume(volume), diskNumber)) return giveUp(RawRefusal::failed, "the disk changed");
  }
  if (volumesOnDisk(diskNumber).size() > device->lockedVolumes.size()) {
    return giveUp(RawRefusal::inUse, "a volume appeared on the disk");
  }

  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  if (!DeviceIoControl(device->disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry,
                       &returned, nullptr)) {
    return giveUp(RawRefusal::failed, systemWords(GetLastError()));
  }
  const DWORD sectorBytes = geometry.Geometry.BytesPerSector;
  if (!raw_layer::usableSectorSize(sectorBytes)) {
    return giveUp(RawRefusal::failed, "unusual sector size");
  }
  device->facts.bytes = static_cast<std::uint64_t>(geometry.DiskSize.QuadPart);
  device->facts.sectorBytes = sectorBytes;
  device->facts.name = std::string(1, letter) + ":";

  // The identity: what the disk says of itself, its serial number among it.
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  alignas(8) unsigned char buffer[windows_layer::kDescriptorBufferBytes] = {};
  std::string identity;
  if (DeviceIoControl(device->disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer, sizeof buffer,
                      &returned, nullptr)) {
    const DeviceIdentity said = windows_layer::identityFromDescriptor(buffer, returned);
    if (said.vendor) identity += "vendor=" + *said.vendor + ";";
    if (said.product) identity += "model=" + *said.product + ";";
    if (said.revision) identity += "rev=" + *said.revision + ";";
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer);
    const DWORD serialAt = returned >= sizeof(STORAGE_DEVICE_DESCRIPTOR) ? descriptor->SerialNumberOffset : 0;
    if (serialAt != 0 && serialAt < returned) {
      const char* serial = reinterpret_cast<const char*>(buffer) + serialAt;
      const std::size_t length = strnlen(serial, returned - serialAt);
      if (length < returned - serialAt) identity += "serial=" + std::string(serial, length) + ";";
    }
  }
  identity += "bytes=" + std::to_string(device->facts.bytes);
  device->facts.identity = identity;
  return raw_layer::openedDevice(device);
}

void closeRawDevice(RawDevice* device) {
  if (!device) return;
  if (device->disk != INVALID_HANDLE_VALUE) CloseHandle(device->disk);
  // Unlocked, the volumes mount again at their next use.
  releaseVolumes(&device->lockedVolumes);
  delete device;
}

namespace raw_layer {

RawIo moveBytes(RawDevice& device, std::uint64_t offset, void* readInto, const void* writeFrom, std::size_t bytes) {
  std::size_t done = 0;
  while (done < bytes) {
    const std::uint64_t at = offset + done;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    // At most 64 MiB per call, a whole number of sectors.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes - done, std::size_t{64} << 20));
    DWORD moved = 0;
    const BOOL ok = readInto ? ReadFile(device.disk, static_cast<char*>(readInto) + done, piece, &moved, &place)
                             : WriteFile(device.disk, static_cast<const char*>(writeFrom) + done, piece, &moved, &place);
    if (!ok) return failureOf(&device, GetLastError());
    if (moved == 0) return RawIo::failed;
    done += moved;
  }
  return RawIo::ok;
}

}  // namespace raw_layer
}  // namespace platform
