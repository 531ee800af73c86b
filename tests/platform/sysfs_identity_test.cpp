// Disk identity read from small sysfs trees shaped like the real one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/linux/volume_device.h"
#include "temp_tree.h"

using platform::DeviceIdentity;
using platform::linux_layer::DeviceNumber;
using platform::linux_layer::identityFromSysfs;
using korvel_test::linkAt;
using korvel_test::writeFileAt;

namespace {

// Each test gets a fresh temporary root shaped like sysfs: a devices tree with attribute files,
// plus dev/block/MAJOR:MINOR links into it. identityFromSysfs reads under root_ instead of the
// real system.
class SysfsIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = korvel_test::makeTempDirectory();
    const std::string devices = root_ + "/devices";

    // USB stick: SCSI disk sdb with partition sdb1; attributes padded with
    // spaces the way SCSI inquiry data is.
    const std::string usb = devices + "/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0";
    // Attribute values end in a newline. The expected texts drop only that newline and keep the
    // trailing spaces, for example "SanDisk " stays with its space.
    writeFileAt(usb + "/vendor", "SanDisk \n");
    writeFileAt(usb + "/model", "Cruzer Blade    \n");
    writeFileAt(usb + "/rev", "1.00\n");
    writeFileAt(usb + "/block/sdb/removable", "1\n");
    // The relative link climbs from block/sdb up three levels to target6:0:0, then into 6:0:0:0,
    // so it names the SCSI device folder that holds vendor, model and rev.
    linkAt(usb + "/block/sdb/device", "../../../6:0:0:0");
    // The partition sdb1 has no device link of its own. 8:17 is still expected to give the same
    // texts as the whole disk 8:16, so the lookup must reach the parent disk.
    writeFileAt(usb + "/block/sdb/sdb1/partition", "1\n");
    // Relative to root_/dev/block, "../../" is root_, so the link lands inside root_/devices.
    linkAt(root_ + "/dev/block/8:16", "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/"
                                      "6:0:0:0/block/sdb");
    linkAt(root_ + "/dev/block/8:17", "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/"
                                      "6:0:0:0/block/sdb/sdb1");

    // Card reader with an empty revision and no trailing newline on model.
    const std::string reader = devices + "/pci0000:00/usb2/host7/target7:0:0/7:0:0:0";
    writeFileAt(reader + "/vendor", "Generic-\n");
    // The model has no newline and is read as "SD/MMC". A rev holding only "\n" is expected as a
    // present empty string, unlike a missing file.
    writeFileAt(reader + "/model", "SD/MMC");
    writeFileAt(reader + "/rev", "\n");
    writeFileAt(reader + "/block/sdc/removable", "1\n");
    linkAt(reader + "/block/sdc/device", "../../../7:0:0:0");
    linkAt(root_ + "/dev/block/8:32", "../../devices/pci0000:00/usb2/host7/target7:0:0/7:0:0:0/block/sdc");

    // NVMe namespace with a partition; the controller holds model and firmware.
    const std::string nvme = devices + "/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
    // NVMe keeps model and firmware_rev on the controller nvme0, which the namespace's ".." device
    // link reaches. With no vendor file, vendor is expected absent.
    writeFileAt(nvme + "/model", "Samsung SSD 980 PRO 1TB                 \n");
    writeFileAt(nvme + "/firmware_rev", "5B2QGXA7\n");
    writeFileAt(nvme + "/nvme0n1/removable", "0\n");
    linkAt(nvme + "/nvme0n1/device", "..");
    writeFileAt(nvme + "/nvme0n1/nvme0n1p1/partition", "1\n");
    linkAt(root_ + "/dev/block/259:1",
           "../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nvme0n1p1");

    // SD card on an MMC host, with and without firmware revision.
    const std::string mmc = devices + "/platform/mmc_host/mmc0/mmc0:aaaa";
    // For MMC the name file gives the product. Only mmc1 has fwrev, so mmc0's revision is expected
    // absent.
    writeFileAt(mmc + "/name", "SD32G\n");
    writeFileAt(mmc + "/block/mmcblk0/removable", "0\n");
    linkAt(mmc + "/block/mmcblk0/device", "../../../mmc0:aaaa");
    writeFileAt(mmc + "/block/mmcblk0/mmcblk0p1/partition", "1\n");
    linkAt(root_ + "/dev/block/179:1", "../../devices/platform/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1");
    const std::string mmcWithFirmware = devices + "/platform/mmc_host/mmc1/mmc1:0001";
    writeFileAt(mmcWithFirmware + "/name", "DG4016\n");
    writeFileAt(mmcWithFirmware + "/fwrev", "0x8\n");
    writeFileAt(mmcWithFirmware + "/block/mmcblk1/removable", "0\n");
    linkAt(mmcWithFirmware + "/block/mmcblk1/device", "../../../mmc1:0001");
    linkAt(root_ + "/dev/block/179:8", "../../devices/platform/mmc_host/mmc1/mmc1:0001/block/mmcblk1");

    // Virtio disk: its device has a PCI vendor number but no model.
    const std::string virtio = devices + "/pci0000:00/0000:00:02.0/virtio1";
    // The virtio device has a vendor file, yet all three texts are expected absent for it.
    writeFileAt(virtio + "/vendor", "0x1af4\n");
    writeFileAt(virtio + "/device", "0x0002\n");
    writeFileAt(virtio + "/block/vda/removable", "0\n");
    linkAt(virtio + "/block/vda/device", "../../../virtio1");
    linkAt(root_ + "/dev/block/254:0", "../../devices/pci0000:00/0000:00:02.0/virtio1/block/vda");

    // Loop device: no device directory at all.
    writeFileAt(devices + "/virtual/block/loop0/removable", "0\n");
    linkAt(root_ + "/dev/block/7:0", "../../devices/virtual/block/loop0");
  }
  void TearDown() override { korvel_test::removeTree(root_); }

  // Builds the device number and queries the fixture's root, so each case needs only two numbers.
  DeviceIdentity query(unsigned major, unsigned minor) { return identityFromSysfs(root_, DeviceNumber{major, minor}); }

  std::string root_;
};

// Optional fields let a case tell an absent attribute (nullopt) from one present but empty ("").
struct Expected {
  const char* what;
  unsigned major, minor;
  bool removable;
  std::optional<std::string> vendor, product, revision;
};

TEST_F(SysfsIdentity, EachKindOfDiskGivesItsTexts) {
  // Named nullopt_t so the aggregate rows can put it straight into optional fields.
  const std::nullopt_t absent = std::nullopt;
  const Expected cases[] = {
      {"USB stick partition", 8, 17, true, "SanDisk ", "Cruzer Blade    ", "1.00"},
      {"USB stick whole disk", 8, 16, true, "SanDisk ", "Cruzer Blade    ", "1.00"},
      {"card reader", 8, 32, true, "Generic-", "SD/MMC", ""},
      {"NVMe partition", 259, 1, false, absent, "Samsung SSD 980 PRO 1TB                 ", "5B2QGXA7"},
      {"SD card partition", 179, 1, false, absent, "SD32G", absent},
      {"eMMC with firmware", 179, 8, false, absent, "DG4016", "0x8"},
      {"virtio disk", 254, 0, false, absent, absent, absent},
      {"loop device", 7, 0, false, absent, absent, absent},
  };
  for (const Expected& e : cases) {
    const DeviceIdentity id = query(e.major, e.minor);
    EXPECT_EQ(id.removable, e.removable) << e.what;
    EXPECT_EQ(id.vendor, e.vendor) << e.what;
    EXPECT_EQ(id.product, e.product) << e.what;
    EXPECT_EQ(id.revision, e.revision) << e.what;
  }
}

TEST_F(SysfsIdentity, MissingAttributesAreAbsent) {
  const std::string usb = root_ + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0";
  // Unlinking is confined to this test because SetUp rebuilds the tree before every test.
  ASSERT_EQ(unlink((usb + "/rev").c_str()), 0);
  ASSERT_EQ(unlink((usb + "/block/sdb/removable").c_str()), 0);
  const DeviceIdentity id = query(8, 17);
  // A missing removable file reads as false rather than failing the lookup.
  EXPECT_FALSE(id.removable);
  EXPECT_EQ(id.vendor, "SanDisk ");
  EXPECT_EQ(id.product, "Cruzer Blade    ");
  EXPECT_FALSE(id.revision.has_value());
}

TEST_F(SysfsIdentity, UnknownDeviceOrMissingTreeGivesTheEmptyIdentity) {
  // 8:99 has no dev/block link, and the second root does not exist. Both are expected to return
  // the default identity rather than fail.
  for (const DeviceIdentity& id : {query(8, 99), identityFromSysfs(root_ + "/nowhere", DeviceNumber{8, 17})}) {
    EXPECT_FALSE(id.removable);
    EXPECT_FALSE(id.vendor.has_value());
    EXPECT_FALSE(id.product.has_value());
    EXPECT_FALSE(id.revision.has_value());
  }
}

}  // namespace
