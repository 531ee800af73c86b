// A mount point or a block device in place of the drive letter:
// "korvel /media/alice/STICK n" runs as "korvel E: n" when the drive table
// gives that mount the letter E.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// True for an argument written as a path: it begins with "/", "./" or
// "../", or is "." or "..". Drive letters ("E:") never are.
bool isPathArgument(const char* argument);

enum class DriveArgumentOutcome {
  Unchanged,  // no path in the drive's place: the arguments stay as they are
  Replaced,   // the path gave way to "L:"
  Refused,    // the path names no drive that can be tested; the reason is on errors
};

// arguments: the program path and what follows the options. When they are
// a path, optionally followed by a single Y, y, N or n, the path is looked
// up; when it names a mounted drive, it is replaced in arguments by
// letterArgument, which then holds "L:", and the run goes on as if the user
// had typed that. Otherwise one line on errors says what was wrong and what
// to give instead.
DriveArgumentOutcome replaceDriveArgument(std::vector<const char*>* arguments, std::string* letterArgument,
                                          std::FILE* errors);
