#include "stub_devices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace {

std::array<StubDrive, 26> drives;
StubRecord record;

StubDrive* driveFor(char letter) {
  if (letter < 'A' || letter > 'Z') {
    return nullptr;
  }
  return &drives[static_cast<std::size_t>(letter - 'A')];
}

// Reads what fd 1 holds when it is a regular file (a capture in progress).
std::string currentStandardOutput() {
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  const ssize_t got = pread(STDOUT_FILENO, bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

}  // namespace

void resetStubDrives() {
  drives = {};
  record = {};
}

StubDrive& stubDrive(char letter) { return *driveFor(letter); }

void addStubDrive(char letter, bool removable, std::optional<std::string> vendor,
                  std::optional<std::string> product, std::optional<std::string> revision,
                  const platform::DiskCounts& counts) {
  StubDrive& drive = stubDrive(letter);
  drive.present = true;
  drive.identity.removable = removable;
  drive.identity.vendor = std::move(vendor);
  drive.identity.product = std::move(product);
  drive.identity.revision = std::move(revision);
  drive.counts = counts;
}

const StubRecord& stubRecord() { return record; }

namespace platform {

DeviceHandle openVolumeDevice(char letter) {
  record.openAttempts.push_back(letter);
  DeviceHandle device;
  const StubDrive* drive = driveFor(letter);
  if (drive != nullptr && drive->present) {
    device.handle = 100 + (letter - 'A');
    device.letter = letter;
    ++record.openDevices;
  }
  return device;
}

DeviceIdentity queryDeviceIdentity(const DeviceHandle& device) {
  const StubDrive* drive = driveFor(device.letter);
  if (device.handle < 0 || drive == nullptr) {
    return {};
  }
  return drive->identity;
}

void closeVolumeDevice(DeviceHandle& device) {
  if (device.handle >= 0) {
    --record.openDevices;
  }
  device.handle = -1;
}

bool diskFreeSpace(const char* driveRoot, DiskCounts* counts) {
  record.spaceQueryRoots.emplace_back(driveRoot);
  record.outputAtSpaceQuery.push_back(currentStandardOutput());
  const StubDrive* drive = driveFor(driveRoot[0]);
  if (drive == nullptr || !drive->present) {
    *counts = {};
    return false;
  }
  *counts = drive->counts;
  return !drive->spaceQueryFails;
}

}  // namespace platform
