// Showing text that came from outside (arguments, paths, mount points) in
// one line of console output without letting its bytes act on the terminal
// or blur where it begins and ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

// The text as it is when it holds only printable ASCII other than space,
// double quote and backslash. Otherwise it is put in double quotes with
// backslash, double quote, tab, line feed and carriage return written as
// \\ \" \t \n \r and every other byte outside 0x21-0x7E (space excepted)
// as \xHH. Two different texts never show the same, and a shown text never
// contains a space outside its quotes, so it can stand as one field of a
// line.
std::string shownText(std::string_view text);

// A path or a name the user typed, shown the way this system shows paths:
// on Linux as shownText does; where drives are named by letter ("C:\",
// "\\.\C:", a folder named in the user's own script) as it is, with only
// bytes below 0x20 and 0x7F, which no such path holds, as "?".
std::string shownPath(std::string_view text, platform::DriveNaming naming = platform::driveNaming());
