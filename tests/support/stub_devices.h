// A stand-in for the platform's device and free-space calls: each drive
// letter can be given a device identity and four cluster counts, and the
// calls the drive code makes are recorded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct StubDrive {
  bool present = false;                // the letter's device can be opened
  platform::DeviceIdentity identity;
  platform::DiskCounts counts;
  bool spaceQueryFails = false;        // fails but leaves the counts behind
};

struct StubRecord {
  std::vector<char> openAttempts;            // letters, in call order
  std::vector<std::string> spaceQueryRoots;  // roots exactly as passed
  // What standard output (fd 1) held, byte for byte, at each space query;
  // unflushed stdio output is not in it.
  std::vector<std::string> outputAtSpaceQuery;
  int openDevices = 0;                       // opened and not yet closed
};

// Forgets every drive and every recorded call.
void resetStubDrives();
StubDrive& stubDrive(char letter);
// A drive that can be opened, with this identity and these counts.
void addStubDrive(char letter, bool removable, std::optional<std::string> vendor,
                  std::optional<std::string> product, std::optional<std::string> revision,
                  const platform::DiskCounts& counts);
const StubRecord& stubRecord();
