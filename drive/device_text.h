// Appending texts that a device reports about itself to console output.
#pragma once

#include <string>

// Appends text to line with every byte outside printable ASCII (0x20-0x7E)
// replaced by "?". Device texts may hold any byte, and on a terminal control
// bytes would be taken as commands. One byte in, one byte out, so the column
// arithmetic of the drive list still counts each byte as one column.
void appendDeviceText(std::string& line, const std::string& text);
