// The drive list and the detail report of the drive under test.
#pragma once

#include <string>

// One line per drive letter C-Z whose volume can be opened.
void printDriveList();

// The detail report of the drive whose letter is driveRoot[0]. False, after
// printing message 108, when the drive cannot be opened.
bool printDriveReport(const char* driveRoot);

std::string formatSizeWhole(double bytes);
std::string formatSizeDual(double bytes);
// The size in the largest unit of 1024 it reaches (up to TB), two decimals;
// plain bytes without.
std::string formatSizeLargestUnit(double bytes);
