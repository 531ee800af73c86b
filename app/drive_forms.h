// The ways a drive can be written on the command line, which depend on how
// the system names drives.
#pragma once

#include "platform/platform.h"

// True for an argument written as a path. With mount points: it begins
// with "/", "./" or "../", or is "." or "..". With drive letters: it holds
// a "\" or a "/", or is "." or "..", or goes on after "L:" ("E:folder").
// Drive letters ("E:") never are.
bool isPathArgument(const char* argument, platform::DriveNaming naming = platform::driveNaming());

// Where drives are named by letter, "E:\", "E:/" and a bare "E" name the
// drive E: as "E:" does (the system shows its drives as "E:\"). Gives the
// letter as typed, or 0 when the argument is none of these forms or the
// system names drives otherwise.
char letterOfDriveForm(const char* argument, platform::DriveNaming naming = platform::driveNaming());
