// The mount table reader fed arbitrary text as /proc/self/mountinfo, and
// the drive letters and file paths made from what it returns.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/linux/drive_table.h"

using namespace platform::linux_layer;

namespace {

// How the kernel writes a field: space, tab, newline and backslash as \ooo.
std::string encodeMountField(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
      encoded += escape;
    } else {
      encoded += c;
    }
  }
  return encoded;
}

bool sameRecord(const MountRecord& a, const MountRecord& b) {
  return a.devMajor == b.devMajor && a.devMinor == b.devMinor && a.root == b.root &&
         a.mountPoint == b.mountPoint && a.fsType == b.fsType && a.source == b.source;
}

// A record written back out as the kernel would write it reads in again as
// the same record. A lone "-" in front of the separator cannot be told from
// the separator itself, in the kernel's format as here, so such records are
// left out.
void checkRecordRoundTrip(const MountRecord& record) {
  FUZZ_CHECK(!record.root.empty() && !record.mountPoint.empty());
  FUZZ_CHECK(!record.fsType.empty() && !record.source.empty());
  if (record.root == "-" || record.mountPoint == "-") return;
  const std::string line = "36 35 " + std::to_string(record.devMajor) + ":" + std::to_string(record.devMinor) +
                           " " + encodeMountField(record.root) + " " + encodeMountField(record.mountPoint) +
                           " rw,relatime shared:1 - " + encodeMountField(record.fsType) + " " +
                           encodeMountField(record.source) + " rw\n";
  const std::vector<MountRecord> again = parseMountInfo(line);
  FUZZ_CHECK(again.size() == 1);
  FUZZ_CHECK(sameRecord(again[0], record));
}

bool vetoed(const std::string& mountPoint) { return mountPoint.find("veto") != std::string::npos; }
bool notVetoed(const std::string& mountPoint) { return !vetoed(mountPoint); }

void checkDriveTable(const std::vector<MountRecord>& mounts, const DriveTable& table, bool withVeto) {
  const MountRecord* root = nullptr;
  for (const MountRecord& mount : mounts)
    if (mount.mountPoint == "/") root = &mount;
  std::size_t first = 0;
  if (root) {
    FUZZ_CHECK(!table.empty() && table[0].letter == 'C' && table[0].directory == "/");
    FUZZ_CHECK(table[0].source == root->source);
    first = 1;
  }
  char expected = 'D';
  for (std::size_t i = first; i < table.size(); ++i, ++expected) {
    const DriveEntry& entry = table[i];
    FUZZ_CHECK(entry.letter == expected && expected <= 'Z');
    FUZZ_CHECK(entry.directory != "/");
    FUZZ_CHECK(!withVeto || !vetoed(entry.directory));
    // Every letter stands for a block-backed mount that was in the table.
    bool found = false;
    for (const MountRecord& mount : mounts) {
      found = found || (mount.mountPoint == entry.directory && mount.source == entry.source &&
                        mount.devMajor == entry.devMajor && mount.devMinor == entry.devMinor &&
                        isBlockBackedMount(mount));
    }
    FUZZ_CHECK(found);
    // One letter per device.
    for (std::size_t j = 0; j < i; ++j) {
      FUZZ_CHECK(!(table[j].devMajor == entry.devMajor && table[j].devMinor == entry.devMinor));
    }
  }
}

void checkFileNames(const DriveTable& table, std::string_view text) {
  for (const DriveEntry& entry : table) {
    const char lower = static_cast<char>(entry.letter | 0x20);
    for (const char letter : {entry.letter, lower}) {
      const std::string name = std::string(1, letter) + ":\\KRV00001.BIN";
      const std::optional<std::string> path = mapDataFileName(table, name);
      FUZZ_CHECK(path.has_value());
      const std::string folder = entry.directory.back() == '/' ? entry.directory : entry.directory + "/";
      FUZZ_CHECK(*path == folder + "KRV00001.BIN");
    }
  }
  // Each line of the input as a file name on the first drive: a name that
  // could leave the drive's folder never maps.
  if (table.empty()) return;
  std::size_t start = 0;
  for (int lines = 0; lines < 8 && start < text.size(); ++lines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view plain = text.substr(start, end - start);
    start = end + 1;
    const std::string name = std::string(1, table[0].letter) + ":\\" + std::string(plain);
    const std::optional<std::string> path = mapDataFileName(table, name);
    const bool leaves = plain.empty() || plain == "." || plain == ".." ||
                        plain.find_first_of("/\\") != std::string_view::npos;
    FUZZ_CHECK(path.has_value() == !leaves);
    if (path) FUZZ_CHECK(path->size() > plain.size() && path->compare(path->size() - plain.size(), plain.size(), plain) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Any field decodes to at most its own length, and a text encoded the
  // kernel's way decodes back to itself.
  const std::string decoded = decodeMountField(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  FUZZ_CHECK(decodeMountField(encodeMountField(text)) == text);

  const std::vector<MountRecord> mounts = parseMountInfo(text);
  for (const MountRecord& record : mounts) checkRecordRoundTrip(record);

  const DriveTable table = driveTableFromMounts(mounts);
  checkDriveTable(mounts, table, false);
  checkDriveTable(mounts, driveTableFromMounts(mounts, notVetoed), true);
  checkFileNames(table, text);
  return 0;
}
