// The identity read from crafted storage device descriptors: which texts
// are present, absent or empty, and that nothing is read beyond the bytes
// the query returned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/storage_descriptor.h"

using platform::windows_layer::identityFromDescriptor;
using platform::windows_layer::kDescriptorBufferBytes;

namespace {

// A descriptor buffer: a 40-byte header with the removable flag and the
// three offsets, and texts placed where the test says.
struct Descriptor {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kDescriptorBufferBytes, 0xEE);

  Descriptor(bool removable, std::uint32_t vendor, std::uint32_t product, std::uint32_t revision) {
    std::memset(bytes.data(), 0, 40);
    bytes[10] = removable ? 1 : 0;
    put(12, vendor);
    put(16, product);
    put(20, revision);
  }
  void put(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  // Text and its terminating NUL at an offset.
  Descriptor& text(std::size_t at, const std::string& value) {
    std::memcpy(bytes.data() + at, value.c_str(), value.size() + 1);
    return *this;
  }
};

using Text = std::optional<std::string>;

}  // namespace

TEST(StorageDescriptor, TextsPresentAbsentEmptyOrOutOfReach) {
  const struct {
    const char* name;
    Descriptor descriptor;
    std::size_t returned;
    bool removable;
    Text vendor, product, revision;
  } cases[] = {
      {"all three, spaces kept", Descriptor(true, 40, 50, 70).text(40, "SanDisk ").text(50, "Cruzer Blade    ").text(70, "1.00"),
       80, true, "SanDisk ", "Cruzer Blade    ", "1.00"},
      {"vendor offset 0 is absent", Descriptor(false, 0, 50, 70).text(50, "Disk").text(70, " 1.0  "),
       80, false, std::nullopt, "Disk", " 1.0  "},
      {"offset at a NUL is empty, not absent", Descriptor(false, 40, 41, 0).text(40, "").text(41, ""),
       60, false, "", "", std::nullopt},
      {"offset at the end of the returned bytes", Descriptor(true, 40, 80, 90).text(40, "USB").text(80, "Stick").text(90, "PMAP"),
       80, true, "USB", std::nullopt, std::nullopt},
      {"offset far beyond the buffer", Descriptor(false, 40, 0xFFFFFFF0u, 4096).text(40, "Kingston"),
       60, false, "Kingston", std::nullopt, std::nullopt},
      {"text not terminated within the returned bytes", Descriptor(false, 40, 50, 0).text(40, "Vendor").text(50, "LongProduct"),
       56, false, "Vendor", std::nullopt, std::nullopt},
      {"returned count shorter than the offsets", Descriptor(true, 40, 50, 60).text(40, "A").text(50, "B").text(60, "C"),
       14, true, std::nullopt, std::nullopt, std::nullopt},
      {"returned count shorter than the removable flag", Descriptor(true, 40, 0, 0).text(40, "A"),
       10, false, std::nullopt, std::nullopt, std::nullopt},
      {"nothing returned", Descriptor(true, 40, 0, 0).text(40, "A"),
       0, false, std::nullopt, std::nullopt, std::nullopt},
      {"offset inside the header points at its own bytes", Descriptor(false, 24, 0, 0),
       40, false, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::DeviceIdentity identity = identityFromDescriptor(c.descriptor.bytes.data(), c.returned);
    EXPECT_EQ(identity.removable, c.removable);
    EXPECT_EQ(identity.vendor, c.vendor);
    EXPECT_EQ(identity.product, c.product);
    EXPECT_EQ(identity.revision, c.revision);
  }
}

TEST(StorageDescriptor, NeverReadsBeyondTheBuffer) {
  // A count larger than the buffer is held to the buffer; a text that runs
  // to its very end without a NUL is absent.
  Descriptor descriptor(false, kDescriptorBufferBytes - 4, 40, 0);
  descriptor.text(40, "Disk");
  std::memcpy(descriptor.bytes.data() + kDescriptorBufferBytes - 4, "ABCD", 4);
  const platform::DeviceIdentity identity =
      identityFromDescriptor(descriptor.bytes.data(), kDescriptorBufferBytes + 500);
  EXPECT_EQ(identity.vendor, std::nullopt);
  EXPECT_EQ(identity.product, "Disk");
  EXPECT_EQ(identity.revision, std::nullopt);
}
