// The ways a drive may be written in its place on the command line, by how
// the system names drives.
#include <gtest/gtest.h>

#include "app/drive_forms.h"

namespace {

using platform::DriveNaming;

struct FormCase {
  const char* argument;
  bool pathWithMounts;   // isPathArgument, drives named by mount point
  bool pathWithLetters;  // isPathArgument, drives named by letter
  char letter;           // letterOfDriveForm, drives named by letter
};

const FormCase kForms[] = {
    {"E:", false, false, 0},  // the letter itself: the command-line form as it is
    {"E:\\", false, true, 'E'},
    {"E:/", false, true, 'E'},
    {"e:\\", false, true, 'e'},
    {"E", false, false, 'E'},
    {"z", false, false, 'z'},
    {"1", false, false, 0},
    {"1:\\", false, true, 0},
    {"EE", false, false, 0},
    {"E:\\\\", false, true, 0},
    {"E:\\data", false, true, 0},
    {"E:data", false, true, 0},
    {"C:\\Users\\alice", false, true, 0},
    {"\\\\.\\E:", false, true, 0},
    {"/media/stick", true, true, 0},
    {"./stick", true, true, 0},
    {"../stick", true, true, 0},
    {".", true, true, 0},
    {"..", true, true, 0},
    {"stick", false, false, 0},
    {"", false, false, 0},
};

}  // namespace

TEST(DriveForms, PathsAndTheLetterForms) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(isPathArgument(c.argument, DriveNaming::MountPoints), c.pathWithMounts);
    EXPECT_EQ(isPathArgument(c.argument, DriveNaming::DriveLetters), c.pathWithLetters);
    EXPECT_EQ(letterOfDriveForm(c.argument, DriveNaming::DriveLetters), c.letter);
    // Where drives are mount points a letter is only ever written "E:".
    EXPECT_EQ(letterOfDriveForm(c.argument, DriveNaming::MountPoints), 0);
  }
}
