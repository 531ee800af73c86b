/*
 * Turns a drive named by a path, a mount point, a device or another form of its letter into the
 * plain "L:" argument that the rest of the command line expects, or refuses it with one line.
 * replaceDriveArgument first checks the shape of the arguments: the program name, one drive word
 * and an optional yes/no answer. It then tries letterOfDriveForm, then isPathArgument, and finally
 * the lookup by platform::assignDriveLetter. When that lookup fails, refusal words the reason in
 * the terms of the system's drive naming. A replaced argument points into letterArgument, so that
 * string must outlive every use of the argument vector.
 */
#include "app/drive_argument.h"

#include <cstring>

#include "app/drive_forms.h"
#include "app/settings.h"
#include "messages/shown_text.h"
#include "platform/platform.h"

namespace {

// refusal picks one of these two endings for each call: kWhatToGive on mount-point systems,
// kWhatToGiveLetter on letter systems, always appended after "; ".
constexpr char kWhatToGive[] = "give the mount point of the drive or its device (korvel --drives lists them)";
constexpr char kWhatToGiveLetter[] = "give the drive letter, for example korvel E: (korvel --drives lists the drives)";

// The separator is added only once joined is non-empty, so {"/a", "/b"} gives the two shown paths
// joined by ", ", and an empty list gives an empty string.
std::string joinedPlaces(const std::vector<std::string>& places) {
  std::string joined;
  for (const std::string& place : places) joined += (joined.empty() ? "" : ", ") + shownPath(place);
  return joined;
}

// One line: what the path is, and what to give instead, in the words of
// the way this system names drives. Where drives are named by letter the
// system gives a path only to folders, files and the roots of volumes.
std::string refusal(const std::string& path, const platform::DrivePathLookup& lookup,
                    platform::DriveNaming naming) {
  using platform::DrivePathStatus;
  const bool letters = naming == platform::DriveNaming::DriveLetters;
  const std::string shown = shownPath(path);
  const std::string whatToGive = letters ? kWhatToGiveLetter : kWhatToGive;
  switch (lookup.status) {
    case DrivePathStatus::Missing:
      return shown + " does not exist; " + whatToGive;
    case DrivePathStatus::InsideFileSystem:
      if (!letters) {
        return shown + " is not a mount point but a folder on the file system mounted at " +
               shownPath(lookup.mountPoint) + "; " + whatToGive;
      }
      // A three-character mount point with ':' second, such as "C:\", is a drive root, so its
      // first two characters ("C:") are offered as the argument. Any other mount point gets the
      // generic advice.
      if (lookup.mountPoint.size() == 3 && lookup.mountPoint[1] == ':') {
        return shown + " is a folder, not a drive; give the drive letter: korvel " + lookup.mountPoint.substr(0, 2) +
               " tests the drive that holds it";
      }
      return shown + " is a folder, not a drive; " + whatToGive;
    case DrivePathStatus::NotFolder:
      return shown + (letters ? " is a file, not a drive; " : " is neither a mount point nor a block device; ") +
             whatToGive;
    case DrivePathStatus::NotMounted:
      // NotMounted, MountedAtSeveral and NoDataFileSystem are only worded for mount-point systems;
      // with letters they break out to the generic line at the end.
      if (letters) break;
      return shown + " is not mounted; mount it first, then give its mount point or the device";
    case DrivePathStatus::MountedAtSeveral:
      if (letters) break;
      return shown + " is mounted at several places (" + joinedPlaces(lookup.places) +
             "); give the one mount point to test";
    case DrivePathStatus::NoDataFileSystem:
      if (letters) break;
      return shown + " is a file system of the kernel's own state and holds no data; " + whatToGive;
    // The same status is worded in two ways: with letters, a volume mounted in a folder;
    // otherwise, no letter was left to assign.
    case DrivePathStatus::NoFreeLetter:
      if (letters) {
        return shown + " is a volume mounted in a folder and has no drive letter; give it one in Disk Management, "
                       "then give that letter";
      }
      return "no drive letter is free for " + shown + "; give a drive letter (korvel --drives lists them)";
    // replaceDriveArgument calls refusal only when the status is not Found; if Found does arrive,
    // it falls to the generic line.
    case DrivePathStatus::Found:
      break;
  }
  return shown + " is not a drive; " + whatToGive;
}

}  // namespace

DriveArgumentOutcome replaceDriveArgument(std::vector<const char*>* arguments, std::string* letterArgument,
                                          std::FILE* errors, std::string* refusalText,
                                          platform::DriveNaming naming) {
  const std::size_t count = arguments->size();
  // Only "program DRIVE" and "program DRIVE ANSWER" are looked at. Any other count, including no
  // drive at all, is left for the normal command-line decision.
  if (count != 2 && count != 3) return DriveArgumentOutcome::Unchanged;
  const char* path = (*arguments)[1];
  // When a third word is not a yes/no answer, the second word is not treated as a drive here.
  if (count == 3 && !isYesNoArgument((*arguments)[2])) return DriveArgumentOutcome::Unchanged;
  const char letter = letterOfDriveForm(path, naming);
  // Letter forms such as "e" or "E:\" become "e:" or "E:" without a lookup; the letter keeps its
  // case. arguments[1] then points into letterArgument, which must stay unchanged while arguments
  // is used.
  if (letter != 0) {
    *letterArgument = std::string(1, letter) + ":";
    (*arguments)[1] = letterArgument->c_str();
    return DriveArgumentOutcome::Replaced;
  }
  // A word that is neither a letter form nor a path, such as "E:" itself, is passed on untouched.
  if (!isPathArgument(path, naming)) return DriveArgumentOutcome::Unchanged;

  const platform::DrivePathLookup lookup = platform::assignDriveLetter(path);
  if (lookup.status != platform::DrivePathStatus::Found) {
    const std::string said = refusal(path, lookup, naming);
    // consoleText prepares the line for the errors stream; the flush makes it appear before any
    // later output.
    std::fputs(platform::consoleText(errors, "korvel: " + said + "\n").c_str(), errors);
    std::fflush(errors);
    // refusalText receives only the reason, without the prefix or the line feed, so the caller can
    // put it into a report.
    if (refusalText) *refusalText = said;
    return DriveArgumentOutcome::Refused;
  }
  *letterArgument = std::string(1, lookup.letter) + ":";
  (*arguments)[1] = letterArgument->c_str();
  return DriveArgumentOutcome::Replaced;
}
