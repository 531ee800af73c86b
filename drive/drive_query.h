// What a drive says about itself and how large its volume is. Reads and
// writes nothing on the drive.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

struct DriveIdentity {
  bool removable = false;
  // Taken byte for byte; absent differs from empty.
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> revision;
};

struct DriveSpace {
  double totalBytes = 0;
  double freeBytes = 0;
};

// Not open (platform::deviceIsOpen) when the letter names no drive that can
// be opened.
platform::DeviceHandle openDevice(char letter);
DriveIdentity queryIdentity(const platform::DeviceHandle& device);
// driveRoot is "L:"; totalBytes is filled only when wantTotal.
DriveSpace querySpace(const char* driveRoot, bool wantTotal);
void closeDevice(platform::DeviceHandle& device);
