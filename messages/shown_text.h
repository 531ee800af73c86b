// Showing text that came from outside (arguments, paths, mount points) in
// one line of console output without letting its bytes act on the terminal
// or blur where it begins and ends.
#pragma once

#include <string>
#include <string_view>

// The text as it is when it holds only printable ASCII other than space,
// double quote and backslash. Otherwise it is put in double quotes with
// backslash, double quote, tab, line feed and carriage return written as
// \\ \" \t \n \r and every other byte outside 0x21-0x7E (space excepted)
// as \xHH. Two different texts never show the same, and a shown text never
// contains a space outside its quotes, so it can stand as one field of a
// line.
std::string shownText(std::string_view text);
