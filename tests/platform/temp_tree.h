// Scratch directories for the platform tests: a temporary folder that the
// layer sees as drive T:, and small file trees built from a list of paths.
#pragma once

#include <string>

namespace korvel_test {

// The directory behind drive T:. The first call creates it and points
// KORVEL_DRIVES at it, so it must come before anything builds the drive
// table; it is removed when the process ends. Each call empties it and
// holds T: as a run does. Drive U: is its folder "unheld", never held.
const std::string& emptyTestDrive();

// A fresh temporary directory, removed with removeTree.
std::string makeTempDirectory();
void removeTree(const std::string& path);

// Writes a file (creating parent folders) with exactly these bytes.
void writeFileAt(const std::string& path, const std::string& bytes);
// Creates a symbolic link (creating parent folders).
void linkAt(const std::string& path, const std::string& target);

}  // namespace korvel_test
