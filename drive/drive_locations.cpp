/*
 * Lists where each drive letter leads and warns when a letter is only a folder.
 * platform::driveLocations supplies the letters; rowFor opens each one's device, reads its
 * identity and total size, and closes it again, giving seven cells per row. printDriveLocations
 * pads every column to its widest cell and sends each line through platform::consoleText, then
 * adds a note for each folder letter. noteDriveNotMountPoint writes the same finding as one error
 * line for one drive.
 */
#include "drive/drive_locations.h"

#include <algorithm>
#include <string>
#include <vector>

#include "drive/device_text.h"
#include "drive/drive_query.h"
#include "drive/drive_report.h"
#include "messages/shown_text.h"
#include "platform/platform.h"

namespace {

// Vendor and product as the device reports them, padding dropped and the
// two joined by one space; bytes a terminal would act on become "?".
std::string modelText(const DriveIdentity& identity) {
  std::string model;
  // Pointers to the two optionals let one loop clean both parts; an absent part is skipped, not
  // shown as a gap.
  for (const std::optional<std::string>* part : {&identity.vendor, &identity.product}) {
    if (!*part) continue;
    std::string clean;
    appendDeviceText(clean, **part);
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    // Trims spaces at both ends, so "  X1  " becomes "X1"; a part made only of spaces was already
    // skipped above.
    clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
    if (!model.empty()) model.push_back(' ');
    model += clean;
  }
  return model;
}

std::string orDash(const std::string& text) { return text.empty() ? "-" : shownPath(text); }

using Row = std::vector<std::string>;

Row rowFor(const platform::DriveLocation& location) {
  Row row = {std::string(1, location.letter) + ":", shownPath(location.directory), orDash(location.device),
             orDash(location.fileSystem)};
  platform::DeviceHandle device = openDevice(location.letter);
  if (!platform::deviceIsOpen(device)) {
    // A letter whose device cannot be opened still gets its three remaining cells, so every row
    // has seven, as the width loop and the header expect.
    row.insert(row.end(), {"-", "-", "(cannot be opened)"});
    return row;
  }
  const DriveIdentity identity = queryIdentity(device);
  const char driveRoot[] = {location.letter, ':', '\0'};
  row.push_back(identity.removable ? "yes" : "no");
  row.push_back(formatSizeLargestUnit(querySpace(driveRoot, true).totalBytes));
  // Last on the line, so its spaces need no quoting; its bytes are already
  // made printable.
  const std::string model = modelText(identity);
  row.push_back(model.empty() ? "-" : model);
  closeDevice(device);
  return row;
}

}  // namespace

void printDriveLocations(std::FILE* output) {
  const std::vector<platform::DriveLocation> locations = platform::driveLocations();
  std::vector<Row> rows = {{"DRIVE", "MOUNT-POINT", "DEVICE", "TYPE", "REMOVABLE", "SIZE", "MODEL"}};
  for (const platform::DriveLocation& location : locations) rows.push_back(rowFor(location));

  // One width per header cell; rowFor also always gives seven cells, so i stays in range for every
  // row.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Two spaces between columns and none after the last: with "DRIVE" the widest first cell
      // (5), "E:" is followed by 5 - 2 + 2 = 5 spaces.
      if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::fputs(platform::consoleText(output, line + "\n").c_str(), output);
  }
  // A folder given in KORVEL_DRIVES is no mount point: say what it fills.
  for (const platform::DriveLocation& location : locations) {
    // Only a letter that has a known mount point and is not itself that mount point gets a note.
    if (location.isMountPoint || location.mountPoint.empty()) continue;
    const std::string note = std::string(1, location.letter) + ": is a folder on the file system mounted at " +
                             shownPath(location.mountPoint) + "\n";
    std::fputs(platform::consoleText(output, note).c_str(), output);
  }
}

void noteDriveNotMountPoint(const char* driveRoot, std::FILE* errors) {
  for (const platform::DriveLocation& location : platform::driveLocations()) {
    // The letter alone selects entries, so every entry for this letter that is a folder gets its
    // own line.
    if (location.letter != driveRoot[0] || location.isMountPoint || location.mountPoint.empty()) continue;
    const DriveSpace space = querySpace(driveRoot, true);
    std::fprintf(errors,
                 "korvel: drive %c: is the folder %s, not a mount point: the data will fill the file system "
                 "mounted at %s (%s, %s)\n",
                 location.letter, shownPath(location.directory).c_str(), shownPath(location.mountPoint).c_str(),
                 orDash(location.fileSystem).c_str(), formatSizeLargestUnit(space.totalBytes).c_str());
    // Flushed at once so that the line is out before later output on other streams.
    std::fflush(errors);
  }
}
