/*
 * Stands in for the platform's device and free-space calls in tests, backed by 26 drive slots and
 * one call record that live for the whole process until resetStubDrives clears them. Tests fill
 * slots through addStubDrive or stubDrive, then the code under test calls the platform functions,
 * which read the slots and append to the record. Opening a present drive raises openDevices and
 * closing a valid handle lowers it.
 */
#include "stub_devices.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <array>
#include <utility>

namespace {

std::array<StubDrive, 26> drives;
StubRecord record;

// Maps 'A'..'Z' to slots 0..25; lowercase and any other character give nullptr.
StubDrive* driveFor(char letter) {
  if (letter < 'A' || letter > 'Z') {
    return nullptr;
  }
  return &drives[static_cast<std::size_t>(letter - 'A')];
}

// Reads what fd 1 holds when it is a regular file (a capture in progress).
std::string currentStandardOutput() {
  struct stat status {};
  constexpr int kStandardOutput = 1;
  if (fstat(kStandardOutput, &status) != 0 || !S_ISREG(status.st_mode)) {
    return {};
  }
  // Read from the start and go back to where the writes go on.
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  const auto end = lseek(kStandardOutput, 0, SEEK_CUR);
  lseek(kStandardOutput, 0, SEEK_SET);
  const auto got = read(kStandardOutput, bytes.data(), static_cast<unsigned>(bytes.size()));
  lseek(kStandardOutput, end, SEEK_SET);
  // A failed read (-1) yields an empty string rather than a resized garbage buffer.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

}  // namespace

void resetStubDrives() {
  drives = {};
  record = {};
}

// Only 'A' to 'Z' may be passed here.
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
    // Handles start at 100, e.g. 'C' gives 102, so an opened device is never negative.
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
  // Setting -1 makes a second close leave openDevices unchanged.
  device.handle = -1;
}

bool diskFreeSpace(const char* driveRoot, DiskCounts* counts) {
  record.spaceQueryRoots.emplace_back(driveRoot);
  // The snapshot is taken for every query, even one for an absent drive.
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
