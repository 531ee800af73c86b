// The Windows layer's refusals that Wine can show: no disk is behind its
// letters (they are folders of the host), so nothing here opens a disk.
#include <gtest/gtest.h>

#include <string>

#include "platform/raw_device.h"

namespace {

TEST(RawDriveLetter, RefusedBeforeAnyDiskIsOpened) {
  struct Case {
    const char* name;
    platform::RawRefusal refusal;
  };
  const Case cases[] = {
      {"Q:", platform::RawRefusal::notFound},  // mapped to nothing
      {"q:\\", platform::RawRefusal::notFound},
      {"\\\\.\\PhysicalDrive0", platform::RawRefusal::notFound},  // a letter is asked for
      {"", platform::RawRefusal::notFound},
      {"C:", platform::RawRefusal::systemDisk},  // the Windows folder is on it
      {"c:/", platform::RawRefusal::systemDisk},
      {"Z:", platform::RawRefusal::notWholeDevice},  // the host's "/": a folder, on no disk Windows knows
  };
  for (const Case& c : cases) {
    const platform::RawOpen opened = platform::openRawDevice(c.name);
    EXPECT_EQ(opened.device, nullptr) << c.name;
    EXPECT_EQ(static_cast<int>(opened.refusal), static_cast<int>(c.refusal)) << c.name << ": " << opened.detail;
    platform::closeRawDevice(opened.device);
  }
}

}  // namespace
