#include "app/drive_argument.h"

#include <cstring>

#include "app/drive_forms.h"
#include "app/settings.h"
#include "messages/shown_text.h"
#include "platform/platform.h"

namespace {

constexpr char kWhatToGive[] = "give the mount point of the drive or its device (korvel --drives lists them)";
constexpr char kWhatToGiveLetter[] = "give the drive letter, for example korvel E: (korvel --drives lists the drives)";

std::string joinedPlaces(const std::vector<std::string>& places) {
  std::string joined;
  for (const std::string& place : places) joined += (joined.empty() ? "" : ", ") + shownPath(place);
  return joined;
}

// One line: what the path is, and what to give instead.
std::string refusal(const std::string& path, const platform::DrivePathLookup& lookup) {
  using platform::DrivePathStatus;
  const std::string shown = shownPath(path);
  switch (lookup.status) {
    case DrivePathStatus::Missing:
      return shown + " does not exist; " + kWhatToGive;
    case DrivePathStatus::InsideFileSystem:
      return shown + " is not a mount point but a folder on the file system mounted at " +
             shownPath(lookup.mountPoint) + "; " + kWhatToGive;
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

// The same, where drives are named by letter: the system gives a path only
// to folders, files and the roots of volumes.
std::string letterRefusal(const std::string& path, const platform::DrivePathLookup& lookup) {
  using platform::DrivePathStatus;
  const std::string shown = shownPath(path);
  switch (lookup.status) {
    case DrivePathStatus::Missing:
      return shown + " does not exist; " + kWhatToGiveLetter;
    case DrivePathStatus::InsideFileSystem:
      if (lookup.mountPoint.size() == 3 && lookup.mountPoint[1] == ':') {
        return shown + " is a folder, not a drive; give the drive letter: korvel " + lookup.mountPoint.substr(0, 2) +
               " tests the drive that holds it";
      }
      return shown + " is a folder, not a drive; " + kWhatToGiveLetter;
    case DrivePathStatus::NotFolder:
      return shown + " is a file, not a drive; " + kWhatToGiveLetter;
    case DrivePathStatus::NoFreeLetter:
      return shown + " is a volume mounted in a folder and has no drive letter; give it one in Disk Management, "
                     "then give that letter";
    default:
      return shown + " is not a drive; " + kWhatToGiveLetter;
  }
}

}  // namespace

DriveArgumentOutcome replaceDriveArgument(std::vector<const char*>* arguments, std::string* letterArgument,
                                          std::FILE* errors, std::string* refusalText,
                                          platform::DriveNaming naming) {
  const std::size_t count = arguments->size();
  if (count != 2 && count != 3) return DriveArgumentOutcome::Unchanged;
  const char* path = (*arguments)[1];
  if (count == 3 && !isYesNoArgument((*arguments)[2])) return DriveArgumentOutcome::Unchanged;
  const char letter = letterOfDriveForm(path, naming);
  if (letter != 0) {
    *letterArgument = std::string(1, letter) + ":";
    (*arguments)[1] = letterArgument->c_str();
    return DriveArgumentOutcome::Replaced;
  }
  if (!isPathArgument(path, naming)) return DriveArgumentOutcome::Unchanged;

  const platform::DrivePathLookup lookup = platform::driveForPath(path);
  if (lookup.status != platform::DrivePathStatus::Found) {
    const std::string said =
        naming == platform::DriveNaming::DriveLetters ? letterRefusal(path, lookup) : refusal(path, lookup);
    std::fputs(platform::consoleText(errors, "korvel: " + said + "\n").c_str(), errors);
    std::fflush(errors);
    if (refusalText) *refusalText = said;
    return DriveArgumentOutcome::Refused;
  }
  *letterArgument = std::string(1, lookup.letter) + ":";
  (*arguments)[1] = letterArgument->c_str();
  return DriveArgumentOutcome::Replaced;
}
