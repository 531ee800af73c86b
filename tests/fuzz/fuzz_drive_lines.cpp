// The drive list and the detail report with arbitrary device texts: what a
// device says about itself may hold any byte, and none outside printable
// ASCII may reach the terminal.
//
// Input layout: one byte for the number of drives (1-3); per drive a letter
// byte, a flag byte (removable, which texts are present, failing space
// query), a cluster-size byte, two bytes of cluster count, and then the
// vendor, product and revision texts, each behind its length byte.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "drive/drive_report.h"
#include "fuzz_input.h"
#include "messages/catalogue.h"
#include "stub_devices.h"

namespace {

constexpr std::size_t kRevisionColumn = 29;
constexpr char kClosingRule[] = "\n===========================================\n";

bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

// Standard output goes to an in-memory file for the whole run; libFuzzer
// and the replay driver write only to standard error.
void captureStandardOutput() {
  static const bool captured = [] {
    const int memory = memfd_create("korvel-drive-lines", MFD_CLOEXEC);
    FUZZ_CHECK(memory >= 0);
    std::fflush(stdout);
    FUZZ_CHECK(dup2(memory, STDOUT_FILENO) == STDOUT_FILENO);
    close(memory);
    return true;
  }();
  (void)captured;
}

void clearOutput() {
  std::fflush(stdout);
  FUZZ_CHECK(ftruncate(STDOUT_FILENO, 0) == 0);
  FUZZ_CHECK(std::fseek(stdout, 0, SEEK_SET) == 0);
}

std::string takeOutput() {
  std::fflush(stdout);
  struct stat status {};
  FUZZ_CHECK(fstat(STDOUT_FILENO, &status) == 0);
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  FUZZ_CHECK(pread(STDOUT_FILENO, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  clearOutput();
  return bytes;
}

std::string shown(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (!isPrintable(c)) c = '?';
  return result;
}

std::optional<std::string> optionalText(FuzzInput& input, bool present) {
  std::string text = takeShortText(input);
  if (!present) return std::nullopt;
  return text;
}

void takeDrive(FuzzInput& input, char* letter) {
  *letter = static_cast<char>('A' + takeByte(input) % 26);
  const std::uint8_t flags = takeByte(input);
  StubDrive& drive = stubDrive(*letter);
  drive = StubDrive{};
  drive.present = true;
  drive.identity.removable = flags & 1;
  drive.spaceQueryFails = flags & 16;
  drive.counts.sectorsPerCluster = 1u << (takeByte(input) % 8);
  drive.counts.bytesPerSector = 512;
  const std::uint32_t high = takeByte(input);
  const std::uint32_t low = takeByte(input);
  drive.counts.totalClusters = high << 24 | low << 8;
  drive.counts.freeClusters = drive.counts.totalClusters / 3;
  drive.identity.vendor = optionalText(input, flags & 2);
  drive.identity.product = optionalText(input, flags & 4);
  drive.identity.revision = optionalText(input, flags & 8);
}

// The list line of one drive, composed from its parts.
std::string expectedListLine(char letter, const StubDrive& drive) {
  std::string line = drive.identity.removable ? "* " : "  ";
  std::string field = std::string("[") + letter + ":] ";
  if (drive.identity.vendor) field += shown(*drive.identity.vendor);
  if (drive.identity.product) {
    field += shown(*drive.identity.product);
    if (field.size() < kRevisionColumn) field.resize(kRevisionColumn, ' ');
  }
  if (drive.identity.revision) field += shown(*drive.identity.revision) + " ";
  const platform::DiskCounts& counts = drive.counts;
  const double total = drive.spaceQueryFails ? 0.0
                                             : static_cast<double>(counts.sectorsPerCluster) * counts.bytesPerSector *
                                                   static_cast<double>(counts.totalClusters);
  return line + field + " " + formatSizeWhole(total) + "\n";
}

void checkOnlyPrintableLines(const std::string& output) {
  for (const char c : output) FUZZ_CHECK(c == '\n' || isPrintable(c));
}

void checkDriveList() {
  printDriveList();
  const std::string output = takeOutput();
  FUZZ_CHECK(stubRecord().openDevices == 0);
  checkOnlyPrintableLines(output);

  std::string expected = loadMessage(kMsgDriveListHead);
  // A and B are never listed.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const StubDrive& drive = stubDrive(letter);
    if (drive.present) expected += expectedListLine(letter, drive);
  }
  expected += "\n";
  FUZZ_CHECK(output == expected);
}

void checkDriveReport(char letter) {
  const char driveRoot[] = {letter, ':', '\0'};
  const bool opened = printDriveReport(driveRoot);
  const std::string output = takeOutput();
  FUZZ_CHECK(stubRecord().openDevices == 0);
  checkOnlyPrintableLines(output);
  FUZZ_CHECK(opened);
  FUZZ_CHECK(output.size() > sizeof kClosingRule);
  FUZZ_CHECK(output.compare(output.size() - (sizeof kClosingRule - 1), std::string::npos, kClosingRule) == 0);

  // The model line is the vendor and product together, whole.
  const platform::DeviceIdentity& identity = stubDrive(letter).identity;
  const std::string model = loadMessage(kMsgLabelModel) + shown(identity.vendor.value_or("")) +
                            shown(identity.product.value_or("")) + "\n";
  FUZZ_CHECK(output.find(model) != std::string::npos);
  const std::string revisionLabel = loadMessage(kMsgLabelRevision);
  if (identity.revision) {
    FUZZ_CHECK(output.find(revisionLabel + shown(*identity.revision) + "\n") != std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  captureStandardOutput();
  setMessageLocale(Language::English, "UTF-8");
  resetStubDrives();

  FuzzInput input{data, size};
  const int driveCount = 1 + takeByte(input) % 3;
  char firstLetter = 0;
  for (int i = 0; i < driveCount; ++i) {
    char letter = 0;
    takeDrive(input, &letter);
    if (i == 0) firstLetter = letter;
  }
  checkDriveList();
  checkDriveReport(firstLetter);
  return 0;
}
