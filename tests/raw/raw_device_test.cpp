// The whole-disk layer on loop devices that raw_loops.sh makes for this run
// and names in the environment; without them (not root, run by hand) the
// tests are skipped. Before anything is written, a test checks that the
// device is the fresh one made for it: backed by its own image, all zeros.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/raw/disk_checks.h"
#include "platform/raw_device.h"

using platform::RawIo;
using platform::RawRefusal;

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

#define REQUIRE_LOOPS()                                                           \
  do {                                                                            \
    if (variable("KORVEL_RAW_FRESH").empty()) GTEST_SKIP() << "run by raw_loops.sh"; \
  } while (0)

struct Buffer {
  explicit Buffer(std::size_t size) : bytes(size), data(static_cast<unsigned char*>(platform::allocateRawBuffer(size))) {}
  ~Buffer() { platform::freeRawBuffer(data); }
  std::size_t bytes;
  unsigned char* data;
};

struct Opened {
  explicit Opened(const std::string& name) : result(platform::openRawDevice(name.c_str())) {}
  ~Opened() { platform::closeRawDevice(result.device); }
  platform::RawOpen result;
};

const char* refusalName(RawRefusal refusal) {
  switch (refusal) {
    case RawRefusal::none: return "none";
    case RawRefusal::notFound: return "notFound";
    case RawRefusal::notWholeDevice: return "notWholeDevice";
    case RawRefusal::mounted: return "mounted";
    case RawRefusal::inUse: return "inUse";
    case RawRefusal::systemDisk: return "systemDisk";
    case RawRefusal::notPermitted: return "notPermitted";
    case RawRefusal::failed: return "failed";
  }
  return "?";
}

std::string imageBytes(const std::string& image, std::uint64_t offset, std::size_t length) {
  std::ifstream file(image, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(length, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(length));
  return file.gcount() == static_cast<std::streamsize>(length) ? bytes : std::string();
}

platform::linux_layer::DeviceNumber numberOf(const std::string& node) {
  struct stat info {};
  stat(node.c_str(), &info);
  return {major(info.st_rdev), minor(info.st_rdev)};
}

// The device opened is the one made for this run and nothing was written
// to it yet.
void expectFresh(platform::RawDevice* device, const std::string& image) {
  const platform::RawFacts facts = platform::rawDeviceFacts(device);
  struct stat info {};
  ASSERT_EQ(stat(image.c_str(), &info), 0);
  ASSERT_EQ(facts.bytes, static_cast<std::uint64_t>(info.st_size));
  ASSERT_NE(facts.identity.find("backing=" + image + ";"), std::string::npos) << facts.identity;
  Buffer whole(static_cast<std::size_t>(facts.bytes));
  ASSERT_EQ(platform::readRaw(device, 0, whole.data, whole.bytes), RawIo::ok);
  for (std::size_t i = 0; i < whole.bytes; ++i) ASSERT_EQ(whole.data[i], 0) << "not fresh at byte " << i;
}

TEST(RawDevice, RefusalsTouchNothing) {
  REQUIRE_LOOPS();
  struct Case {
    std::string name;
    RawRefusal refusal;
    std::string detail;  // expected detail, when it matters
  };
  const std::vector<Case> cases = {
      {"/dev/korvel-no-such-disk", RawRefusal::notFound, ""},
      {"", RawRefusal::notFound, ""},
      {variable("KORVEL_RAW_FILE"), RawRefusal::notWholeDevice, ""},
      {"/dev/null", RawRefusal::notWholeDevice, ""},
      {variable("KORVEL_RAW_PARTITION"), RawRefusal::notWholeDevice, variable("KORVEL_RAW_PARTED")},
      {variable("KORVEL_RAW_PARTED"), RawRefusal::mounted, variable("KORVEL_RAW_MOUNT")},
  };
  for (const Case& c : cases) {
    Opened opened(c.name);
    EXPECT_EQ(opened.result.device, nullptr) << c.name;
    EXPECT_STREQ(refusalName(opened.result.refusal), refusalName(c.refusal)) << c.name << ": " << opened.result.detail;
    if (!c.detail.empty()) {
      EXPECT_EQ(opened.result.detail, c.detail) << c.name;
    }
  }
  // Nothing is held after a refusal: the partition can be taken exclusively.
  const int fd = open(variable("KORVEL_RAW_PARTITION").c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  EXPECT_TRUE(fd >= 0 || errno == EBUSY) << std::strerror(errno);  // EBUSY: it is mounted
  if (fd >= 0) close(fd);
}

// The system's disk is told from the mount on "/", through partitions and
// stacked volumes down to the disks; a table of mount tables where "/"
// lies on our own loop devices stands in for the real one.
TEST(RawDevice, TheSystemsDiskIsToldFromTheRootMount) {
  REQUIRE_LOOPS();
  const auto fresh = numberOf(variable("KORVEL_RAW_FRESH"));
  const auto parted = numberOf(variable("KORVEL_RAW_PARTED"));
  const auto partition = numberOf(variable("KORVEL_RAW_PARTITION"));
  const auto other = numberOf(variable("KORVEL_RAW_4K"));
  auto rootOn = [](platform::linux_layer::DeviceNumber number, const std::string& source) {
    return "20 1 " + std::to_string(number.major) + ":" + std::to_string(number.minor) + " / / rw - ext4 " + source +
           " rw\n30 20 0:5 / /proc rw - proc proc rw\n";
  };
  struct Case {
    std::string mountInfo;
    platform::linux_layer::DeviceNumber probed;
    RawRefusal refusal;
  };
  const std::vector<Case> cases = {
      {rootOn(fresh, "/dev/x"), fresh, RawRefusal::systemDisk},
      {rootOn(partition, "/dev/x"), parted, RawRefusal::systemDisk},
      {rootOn(other, "/dev/x"), fresh, RawRefusal::none},
      // A root whose st_dev is anonymous (btrfs): its source names it.
      {rootOn({0, 99}, variable("KORVEL_RAW_FRESH")), fresh, RawRefusal::systemDisk},
      // An overlay over nothing we know: no disk is the system's.
      {"20 1 0:99 / / rw - overlay overlay rw\n", fresh, RawRefusal::none},
  };
  for (const Case& c : cases) {
    std::string detail;
    EXPECT_STREQ(refusalName(platform::linux_layer::checkWholeDisk("/sys", c.probed, c.mountInfo, &detail)),
                 refusalName(c.refusal))
        << c.mountInfo;
  }
  EXPECT_EQ(platform::linux_layer::wholeDisksUnder("/sys", partition),
            std::vector<platform::linux_layer::DeviceNumber>{parted});
}

TEST(RawDevice, HeldExclusivelyUntilClosed) {
  REQUIRE_LOOPS();
  const std::string name = variable("KORVEL_RAW_FRESH");
  {
    Opened first(name);
    ASSERT_NE(first.result.device, nullptr) << refusalName(first.result.refusal) << " " << first.result.detail;
    Opened second(name);
    EXPECT_EQ(second.result.device, nullptr);
    EXPECT_STREQ(refusalName(second.result.refusal), "inUse");
    // No one else gets it exclusively (a mount would not either).
    const int fd = open(name.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EBUSY);
    if (fd >= 0) close(fd);
  }
  // Closed: free again, and someone else's exclusive hold refuses us.
  const int fd = open(name.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  Opened refused(name);
  EXPECT_EQ(refused.result.device, nullptr);
  EXPECT_STREQ(refusalName(refused.result.refusal), "inUse");
  close(fd);
}

TEST(RawDevice, FactsNameTheDisk) {
  REQUIRE_LOOPS();
  Opened fresh(variable("KORVEL_RAW_FRESH"));
  Opened wide(variable("KORVEL_RAW_4K"));
  ASSERT_NE(fresh.result.device, nullptr);
  ASSERT_NE(wide.result.device, nullptr);
  const platform::RawFacts a = platform::rawDeviceFacts(fresh.result.device);
  const platform::RawFacts b = platform::rawDeviceFacts(wide.result.device);
  EXPECT_EQ(a.bytes, std::stoull(variable("KORVEL_RAW_FRESH_BYTES")));
  EXPECT_EQ(a.sectorBytes, 512u);
  EXPECT_EQ(b.sectorBytes, 4096u);
  EXPECT_EQ(a.name, variable("KORVEL_RAW_FRESH"));
  EXPECT_NE(a.identity, b.identity);
  platform::closeRawDevice(fresh.result.device);
  fresh.result.device = nullptr;
  Opened again(variable("KORVEL_RAW_FRESH"));
  ASSERT_NE(again.result.device, nullptr);
  EXPECT_EQ(platform::rawDeviceFacts(again.result.device).identity, a.identity);
  EXPECT_EQ(platform::rawDeviceFacts(nullptr).bytes, 0u);
}

TEST(RawDevice, WritesReachTheDiskAndReadBack) {
  REQUIRE_LOOPS();
  const std::string image = variable("KORVEL_RAW_FRESH_IMAGE");
  Opened opened(variable("KORVEL_RAW_FRESH"));
  ASSERT_NE(opened.result.device, nullptr);
  platform::RawDevice* device = opened.result.device;
  expectFresh(device, image);
  const std::uint64_t size = platform::rawDeviceFacts(device).bytes;

  // The first and the last sector, a 4 KiB unit in between, 1 MiB across.
  const std::vector<std::pair<std::uint64_t, std::size_t>> places = {
      {0, 512}, {size - 512, 512}, {size / 3 / 4096 * 4096, 4096}, {size / 2 + 512, 1 << 20}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto [offset, length] = places[i];
    Buffer out(length), in(length);
    for (std::size_t b = 0; b < length; ++b) out.data[b] = static_cast<unsigned char>(b * 7 + i + 1);
    ASSERT_EQ(platform::writeRaw(device, offset, out.data, length), RawIo::ok) << offset;
    ASSERT_EQ(platform::readRaw(device, offset, in.data, length), RawIo::ok) << offset;
    EXPECT_EQ(std::memcmp(in.data, out.data, length), 0) << offset;
    // On the medium when writeRaw returned: the image holds it.
    EXPECT_EQ(imageBytes(image, offset, length), std::string(reinterpret_cast<char*>(out.data), length)) << offset;
  }

  // Transfers the disk cannot take are refused and change nothing.
  const std::string before = imageBytes(image, 0, static_cast<std::size_t>(size));
  Buffer buffer(8192);
  std::memset(buffer.data, 0xEE, buffer.bytes);
  struct Bad {
    std::uint64_t offset;
    std::size_t length;
    std::size_t bufferShift;
  };
  for (const Bad& bad : std::vector<Bad>{{1, 512, 0},
                                         {512, 100, 0},
                                         {0, 512, 8},
                                         {size, 512, 0},
                                         {size - 512, 1024, 0},
                                         {~std::uint64_t{0} - 511, 512, 0}}) {
    EXPECT_EQ(platform::writeRaw(device, bad.offset, buffer.data + bad.bufferShift, bad.length), RawIo::failed)
        << bad.offset << "+" << bad.length;
    EXPECT_EQ(platform::readRaw(device, bad.offset, buffer.data + bad.bufferShift, bad.length), RawIo::failed)
        << bad.offset << "+" << bad.length;
  }
  EXPECT_EQ(imageBytes(image, 0, static_cast<std::size_t>(size)), before);
  EXPECT_EQ(platform::readRaw(nullptr, 0, buffer.data, 512), RawIo::failed);
}

TEST(RawDevice, SectorsOfFourKibibytesTakeNoLess) {
  REQUIRE_LOOPS();
  const std::string image = variable("KORVEL_RAW_4K_IMAGE");
  Opened opened(variable("KORVEL_RAW_4K"));
  ASSERT_NE(opened.result.device, nullptr);
  expectFresh(opened.result.device, image);
  Buffer buffer(4096);
  std::memset(buffer.data, 0x5A, 4096);
  EXPECT_EQ(platform::writeRaw(opened.result.device, 512, buffer.data, 4096), RawIo::failed);
  EXPECT_EQ(platform::writeRaw(opened.result.device, 0, buffer.data, 512), RawIo::failed);
  EXPECT_EQ(imageBytes(image, 0, 8192), std::string(8192, '\0'));
  EXPECT_EQ(platform::writeRaw(opened.result.device, 4096, buffer.data, 4096), RawIo::ok);
  EXPECT_EQ(imageBytes(image, 4096, 4096), std::string(4096, '\x5A'));
}

// A disk whose stand-in process dies under the loop device stops
// answering: every transfer and the flush say gone, not failed.
TEST(RawDevice, ADiskThatStopsAnsweringIsGone) {
  REQUIRE_LOOPS();
  const std::string name = variable("KORVEL_RAW_VANISHING");
  if (name.empty()) GTEST_SKIP() << "no counterfeit stand-in in this build";
  Opened opened(name);
  ASSERT_NE(opened.result.device, nullptr) << opened.result.detail;
  platform::RawDevice* device = opened.result.device;
  Buffer buffer(4096);
  ASSERT_EQ(platform::readRaw(device, 8192, buffer.data, 4096), RawIo::ok);
  ASSERT_EQ(platform::writeRaw(device, 8192, buffer.data, 4096), RawIo::ok);
  const pid_t standIn = static_cast<pid_t>(std::stol(variable("KORVEL_RAW_VANISHING_PID")));
  ASSERT_EQ(kill(standIn, SIGKILL), 0);
  // The script started it, so it is not ours to reap: wait until it is gone.
  for (int i = 0; i < 500 && kill(standIn, 0) == 0; ++i) {
    std::ifstream status("/proc/" + std::to_string(standIn) + "/stat");
    std::string pid, command, state;
    status >> pid >> command >> state;
    if (state == "Z") break;
    usleep(10000);
  }
  EXPECT_EQ(platform::writeRaw(device, 65536, buffer.data, 4096), RawIo::gone);
  EXPECT_EQ(platform::readRaw(device, 4096, buffer.data, 4096), RawIo::gone);
}

}  // namespace
