// The sysfs attribute reader, and the disk identity read from a small sysfs
// tree whose attribute files hold the fuzz bytes.
//
// Input layout: one byte picks the disk (SCSI, NVMe or MMC, whole disk or
// partition), one byte says which attribute files exist, then the texts of
// the removable flag and the three identity attributes; the last takes the
// rest of the input. The whole input is also read back as one attribute.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "platform/linux/sysfs_tree.h"
#include "platform/linux/volume_device.h"

using platform::DeviceIdentity;
using namespace platform::linux_layer;

namespace {

constexpr std::size_t kLongestAttribute = 4096;

struct DiskLayout {
  const char* folder;          // under block/
  DeviceNumber wholeDisk;
  DeviceNumber partition;      // same as wholeDisk where there is none
  const char* identity[3];     // attribute files under device/, nullptr when unused
};

// The three kinds of disk that name themselves in sysfs differently.
constexpr DiskLayout kDisks[] = {
    {"sdb", {8, 16}, {8, 17}, {"vendor", "model", "rev"}},
    {"nvme0n1", {259, 0}, {259, 0}, {nullptr, "model", "firmware_rev"}},
    {"mmcblk0", {179, 0}, {179, 0}, {nullptr, "name", "fwrev"}},
};

std::string writeFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
  return path;
}

// Built on first use and kept for the whole process (never destroyed, so
// that the exit handler that removes the tree can still name it).
const std::string& sysfsRoot() {
  static const std::string& root = *new std::string([] {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "korvel-fuzz-sysfs-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    fs::create_directories(pattern + "/dev/block");
    for (const DiskLayout& disk : kDisks) {
      const std::string folder = pattern + "/block/" + disk.folder;
      fs::create_directories(folder + "/device");
      const std::string number = std::to_string(disk.wholeDisk.major) + ":" + std::to_string(disk.wholeDisk.minor);
      fs::create_symlink(std::string("../../block/") + disk.folder, pattern + "/dev/block/" + number);
    }
    // A partition of the SCSI disk, which the reader follows up to its disk.
    fs::create_directories(pattern + "/block/sdb/sdb1");
    writeFile(pattern + "/block/sdb/sdb1/partition", "1\n");
    fs::create_symlink("../../block/sdb/sdb1", pattern + "/dev/block/8:17");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(sysfsRoot(), ignored);
    });
    return pattern;
  }());
  return root;
}

// What the reader is to give for a file holding these bytes.
std::string asRead(const std::string& bytes) {
  std::string text = bytes.substr(0, kLongestAttribute);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Writes the attribute when it is to exist, removes it otherwise; gives
// the text the reader should find.
std::optional<std::string> placeAttribute(const std::string& path, bool present, const std::string& bytes) {
  if (!present) {
    unlink(path.c_str());
    return std::nullopt;
  }
  writeFile(path, bytes);
  return asRead(bytes);
}

void checkAttributeReader(const std::string& bytes) {
  const std::string path = writeFile(sysfsRoot() + "/attribute", bytes);
  const std::optional<std::string> text = readSysfsAttribute(path);
  FUZZ_CHECK(text.has_value());
  FUZZ_CHECK(*text == asRead(bytes));
  FUZZ_CHECK(!readSysfsAttribute(sysfsRoot() + "/no-such-attribute").has_value());
}

void checkIdentity(FuzzInput& input) {
  const std::uint8_t choice = takeByte(input);
  const std::uint8_t present = takeByte(input);
  const DiskLayout& disk = kDisks[choice % 3];
  const bool viaPartition = (choice / 3) % 2 == 1;
  const std::string removableBytes = takeShortText(input);
  const std::string identityBytes[3] = {takeShortText(input), takeShortText(input), takeRest(input)};

  const std::string folder = sysfsRoot() + "/block/" + disk.folder;
  const std::optional<std::string> removable = placeAttribute(folder + "/removable", present & 1, removableBytes);
  std::optional<std::string> texts[3];
  for (int i = 0; i < 3; ++i) {
    if (disk.identity[i] == nullptr) continue;
    texts[i] = placeAttribute(folder + "/device/" + disk.identity[i], present & (2 << i), identityBytes[i]);
  }

  const DeviceIdentity identity = identityFromSysfs(sysfsRoot(), viaPartition ? disk.partition : disk.wholeDisk);
  FUZZ_CHECK(identity.removable == (removable == std::optional<std::string>("1")));
  // A SCSI disk names itself only with both vendor and model; the others
  // have no vendor text at all.
  const bool named = disk.identity[0] == nullptr || (texts[0] && texts[1]);
  FUZZ_CHECK(identity.vendor == (named ? texts[0] : std::nullopt));
  FUZZ_CHECK(identity.product == (named ? texts[1] : std::nullopt));
  FUZZ_CHECK(identity.revision == (named ? texts[2] : std::nullopt));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkAttributeReader(std::string(reinterpret_cast<const char*>(data), size));
  FuzzInput input{data, size};
  checkIdentity(input);
  return 0;
}
