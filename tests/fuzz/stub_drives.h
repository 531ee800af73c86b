// A stand-in for the platform's device and free-space calls, for the drive
// list harness: each letter A-Z can be given an identity and cluster counts.
#pragma once

#include "platform/platform.h"

struct StubDrive {
  bool present = false;           // the letter's device can be opened
  platform::DeviceIdentity identity;
  platform::DiskCounts counts;
  bool spaceQueryFails = false;
};

// All 26 letters, A first; cleared by resetStubDrives.
StubDrive* stubDrives();
void resetStubDrives();
// Devices opened and not yet closed.
int openStubDevices();
