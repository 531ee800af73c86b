// The list of local drives shown before the drive letter question.
#include <cstdio>
#include <string>

#include "drive/device_text.h"
#include "drive/drive_query.h"
#include "drive/drive_report.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"

namespace {

// A line that names a product is filled with spaces to this length, so that
// revisions line up in one column (column 0 holds the "[").
constexpr std::size_t kRevisionColumn = 29;

// Only the first five characters, "[x:] ", ever reach the screen.
constexpr char kLineTemplate[] = "[x:] 12345678123456789ABCDEF 0.00 XXX.XX GB\n";
constexpr std::size_t kLetterFieldLength = 5;
constexpr std::size_t kLetterPosition = 1;

void printDriveLine(char letter) {
  platform::DeviceHandle device = openDevice(letter);
  if (!platform::deviceIsOpen(device)) {
    return;  // no drive behind this letter: nothing at all is printed
  }
  const DriveIdentity identity = queryIdentity(device);

  std::string line(kLineTemplate, kLetterFieldLength);
  line[kLetterPosition] = letter;
  if (identity.vendor) {
    appendDeviceText(line, *identity.vendor);
  }
  if (identity.product) {
    appendDeviceText(line, *identity.product);
    if (line.size() < kRevisionColumn) {
      line.resize(kRevisionColumn, ' ');
    }
  }
  if (identity.revision) {
    appendDeviceText(line, *identity.revision);
    line.push_back(' ');
  }

  // The marker goes out before the space query, which can take a while on a
  // slow or sleeping drive, so the user sees the list making progress.
  printPlainText(identity.removable ? "* " : "  ");

  line.push_back(' ');
  const char driveRoot[] = {letter, ':', '\0'};
  line += formatSizeWhole(querySpace(driveRoot, true).totalBytes);
  line.push_back('\n');
  closeDevice(device);
  // Device texts are in the line, so it is written as it is, never as a format.
  printPlainText(line.c_str());
}

}  // namespace

void printDriveList() {
  printMessage(kMsgDriveListHead);
  // A and B are the floppy letters and are never tried.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    printDriveLine(letter);
  }
  printPlainText("\n");
}
