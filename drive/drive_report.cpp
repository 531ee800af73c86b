// The detail report of the drive under test, printed at the head of a run.
#include <cstdio>
#include <string>

#include "drive/device_text.h"
#include "drive/drive_query.h"
#include "drive/drive_report.h"
#include "messages/catalogue.h"
#include "messages/console_output.h"
#include "messages/message_ids.h"

namespace {

constexpr char kClosingRule[] = "\n===========================================\n";

// Fetches message n and appends it to the report text.
void appendMessage(std::string& report, MessageId n) { report += loadMessage(n); }

}  // namespace

bool printDriveReport(const char* driveRoot) {
  const char letter = driveRoot[0];

  // The heading carries a placeholder "X" inside "[X:]" for the letter.
  std::string report = loadMessage(kMsgReportHead);
  const std::size_t letterIndex = driveLetterIndex();
  if (letterIndex < report.size()) report[letterIndex] = letter;

  platform::DeviceHandle device = openDevice(letter);
  if (!platform::deviceIsOpen(device)) {
    printMessage(kMsgDriveUnavailable);
    return false;
  }
  const DriveIdentity identity = queryIdentity(device);

  appendMessage(report, kMsgLabelModel);
  if (identity.vendor) {
    appendDeviceText(report, *identity.vendor);
  }
  if (identity.product) {
    appendDeviceText(report, *identity.product);
  }
  report += '\n';

  if (identity.revision) {
    appendMessage(report, kMsgLabelRevision);
    appendDeviceText(report, *identity.revision);
    report += '\n';
  }

  appendMessage(report, kMsgLabelDriveType);
  appendMessage(report, identity.removable ? kMsgRemovableDrive : kMsgFixedDrive);
  report += '\n';

  const DriveSpace space = querySpace(driveRoot, true);
  appendMessage(report, kMsgLabelCapacity);
  report += formatSizeDual(space.totalBytes);
  report += '\n';
  appendMessage(report, kMsgLabelFreeSpace);
  report += formatSizeDual(space.freeBytes);

  // Device texts are in the report, so it is written as it is, never as a
  // format.
  printPlainText(report.c_str());
  printPlainText(kClosingRule);
  closeDevice(device);
  return true;
}
