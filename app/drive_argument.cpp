#include "app/drive_argument.h"

#include <cstring>

#include "app/settings.h"
#include "messages/shown_text.h"
#include "platform/platform.h"

namespace {

constexpr char kWhatToGive[] = "give the mount point of the drive or its device (korvel --drives lists them)";

std::string joinedPlaces(const std::vector<std::string>& places) {
  std::string joined;
  for (const std::string& place : places) joined += (joined.empty() ? "" : ", ") + shownText(place);
  return joined;
}

// One line: what the path is, and what to give instead.
std::string refusal(const std::string& path, const platform::DrivePathLookup& lookup) {
  using platform::DrivePathStatus;
  const std::string shown = shownText(path);
  switch (lookup.status) {
    case DrivePathStatus::Missing:
      return shown + " does not exist; " + kWhatToGive;
    case DrivePathStatus::InsideFileSystem:
      return shown + " is not a mount point but a folder on the file system mounted at " +
             shownText(lookup.mountPoint) + "; " + kWhatToGive;
    case DrivePathStatus::NotFolder:
      return shown + " is neither a mount point nor a block device; " + kWhatToGive;
    case DrivePathStatus::NotMounted:
      return shown + " is not mounted; mount it first, then give its mount point or the device";
    case DrivePathStatus::MountedAtSeveral:
      return shown + " is mounted at several places (" + joinedPlaces(lookup.places) +
             "); give the one mount point to test";
    case DrivePathStatus::NoDataFileSystem:
      return shown + " is a file system of the kernel's own state and holds no data; " + kWhatToGive;
    case DrivePathStatus::NoFreeLetter:
      return "no drive letter is free for " + shown + "; give a drive letter (korvel --drives lists them)";
    case DrivePathStatus::Found:
      break;
  }
  return {};
}

}  // namespace

bool isPathArgument(const char* argument) {
  return argument[0] == '/' || std::strcmp(argument, ".") == 0 || std::strcmp(argument, "..") == 0 ||
         std::strncmp(argument, "./", 2) == 0 || std::strncmp(argument, "../", 3) == 0;
}

DriveArgumentOutcome replaceDriveArgument(std::vector<const char*>* arguments, std::string* letterArgument,
                                          std::FILE* errors) {
  const std::size_t count = arguments->size();
  if (count != 2 && count != 3) return DriveArgumentOutcome::Unchanged;
  const char* path = (*arguments)[1];
  if (!isPathArgument(path)) return DriveArgumentOutcome::Unchanged;
  if (count == 3 && !isYesNoArgument((*arguments)[2])) return DriveArgumentOutcome::Unchanged;

  const platform::DrivePathLookup lookup = platform::driveForPath(path);
  if (lookup.status != platform::DrivePathStatus::Found) {
    std::fprintf(errors, "korvel: %s\n", refusal(path, lookup).c_str());
    std::fflush(errors);
    return DriveArgumentOutcome::Refused;
  }
  *letterArgument = std::string(1, lookup.letter) + ":";
  (*arguments)[1] = letterArgument->c_str();
  return DriveArgumentOutcome::Replaced;
}
