// Where the drive letters lead: the table that --drives prints, and the
// note for a drive whose directory is not a mount point.
#pragma once

#include <cstdio>

// One line per drive letter: letter, mount point, device, file system,
// removable or not, total size, vendor and model. Paths are shown escaped
// where they hold spaces or bytes a terminal would act on.
void printDriveLocations(std::FILE* output);

// A drive given as a plain folder (KORVEL_DRIVES accepts any directory)
// fills the file system that folder is on, which may be this machine's own
// disk. Says on errors, in one line, which file system that is; says
// nothing for a drive that is a mount point or cannot be found.
void noteDriveNotMountPoint(const char* driveRoot, std::FILE* errors);
