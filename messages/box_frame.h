// The frame of the Chinese banners in code sets that lack its characters.
#pragma once

#include <string>

// The UTF-8 text with its heavy box characters "┏━┓┃┗┛" in place where the
// output code set holds them all; else with the light ones "┌─┐│└┘" where
// it holds those (Big5, code page 950); else unchanged, so that the
// conversion shows "?" for them.
std::string withPrintableFrame(const char* text);
