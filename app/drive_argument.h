// A mount point or a block device in place of the drive letter:
// "korvel /media/alice/STICK n" runs as "korvel E: n" when the drive table
// gives that mount the letter E. Where drives are named by letter, the
// drive's root ("E:\") or its bare letter stands for "E:" too.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class DriveArgumentOutcome {
  Unchanged,  // no path in the drive's place: the arguments stay as they are
  Replaced,   // the path or the letter's other form gave way to "L:"
  Refused,    // the path names no drive that can be tested; the reason is on errors
};

// arguments: the program path and what follows the options. When they are
// a path, optionally followed by a single Y, y, N or n, the path is looked
// up; when it names a mounted drive, it is replaced in arguments by
// letterArgument, which then holds "L:", and the run goes on as if the user
// had typed that. Otherwise one line on errors, in the words of the
// system's drive names, says what was wrong and what to give instead;
// refusalText, when given, receives that line without its "korvel: " and
// line feed.
DriveArgumentOutcome replaceDriveArgument(std::vector<const char*>* arguments, std::string* letterArgument,
                                          std::FILE* errors, std::string* refusalText = nullptr,
                                          platform::DriveNaming naming = platform::driveNaming());
