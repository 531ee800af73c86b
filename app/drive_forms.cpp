/*
 * Decides from an argument's characters alone, without touching the file system, whether it is
 * written as a path or as another form of a drive letter; both rules depend on the DriveNaming
 * passed in.
 */
#include "app/drive_forms.h"

#include <cstring>

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool isPathArgument(const char* argument, platform::DriveNaming naming) {
  if (std::strcmp(argument, ".") == 0 || std::strcmp(argument, "..") == 0) return true;
  if (naming == platform::DriveNaming::MountPoints) {
    return argument[0] == '/' || std::strncmp(argument, "./", 2) == 0 || std::strncmp(argument, "../", 3) == 0;
  }
  if (std::strpbrk(argument, "\\/") != nullptr) return true;
  // A word longer than two characters with ':' second, such as "E:x", counts as a path. "E:" has a
  // length of 2 and does not.
  return std::strlen(argument) > 2 && argument[1] == ':';
}

char letterOfDriveForm(const char* argument, platform::DriveNaming naming) {
  if (naming != platform::DriveNaming::DriveLetters || !isLetter(argument[0])) return 0;
  const std::size_t length = std::strlen(argument);
  const bool bare = length == 1;
  const bool root = length == 3 && argument[1] == ':' && isSeparator(argument[2]);
  // The letter comes back as typed, so "e:/" gives 'e'; "E:" has length 2 and gives 0.
  return bare || root ? argument[0] : 0;
}
