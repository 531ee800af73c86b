#include <windows.h>

#include "platform/platform.h"

namespace platform {

bool guardStandardStreams() {
  // Data files are opened as system handles, never as C runtime
  // descriptors, so a closed standard stream cannot hand its number to one.
  // What has to come first here is the error mode: a drive letter of an
  // empty card reader must give the program an error, not a dialog box
  // that waits for someone to insert a card.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  return true;
}

}  // namespace platform
