/*
 * Fakes the platform's device and free-space calls from a table of 26 drives, one per letter, and
 * counts devices opened but not yet closed so a harness can check that opens and closes pair up;
 * resetStubDrives clears both between runs.
 */
#include "stub_drives.h"

namespace {

StubDrive drives[26];
int openDevices = 0;

// Only uppercase letters map; 'c' or '1' gives null, which every caller treats as an absent drive.
StubDrive* driveFor(char letter) {
  if (letter < 'A' || letter > 'Z') return nullptr;
  return &drives[letter - 'A'];
}

}  // namespace

StubDrive* stubDrives() { return drives; }

void resetStubDrives() {
  for (StubDrive& drive : drives) drive = StubDrive{};
  openDevices = 0;
}

int openStubDevices() { return openDevices; }

namespace platform {

DeviceHandle openVolumeDevice(char letter) {
  DeviceHandle device;
  const StubDrive* drive = driveFor(letter);
  if (drive && drive->present) {
    // The handle is 100 plus the letter's index ('C' gives 102), so it is never negative; closing
    // sets it to -1, so a second close of the same handle does not count again.
    device.handle = 100 + (letter - 'A');
    device.letter = letter;
    ++openDevices;
  }
  return device;
}

DeviceIdentity queryDeviceIdentity(const DeviceHandle& device) {
  const StubDrive* drive = driveFor(device.letter);
  if (device.handle < 0 || !drive) return {};
  return drive->identity;
}

void closeVolumeDevice(DeviceHandle& device) {
  if (device.handle >= 0) --openDevices;
  device.handle = -1;
}

bool diskFreeSpace(const char* driveRoot, DiskCounts* counts) {
  const StubDrive* drive = driveFor(driveRoot[0]);
  if (!drive || !drive->present) {
    *counts = {};
    return false;
  }
  // A failing query still leaves its counts behind, as a real one may.
  *counts = drive->counts;
  return !drive->spaceQueryFails;
}

}  // namespace platform
