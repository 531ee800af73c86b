/*
 * Reads a handle to its end in 64 KiB chunks, building the text aside and handing it over only
 * once the end is reached within the limit.
 */
#include "platform/windows/whole_file.h"

namespace platform::windows_layer {

bool readWholeFile(HANDLE file, std::size_t maxBytes, std::string* content) {
  std::string text;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got > maxBytes - text.size()) return false;
    if (got == 0) break;
    text.append(chunk, got);
  }
  *content = std::move(text);
  return true;
}

}  // namespace platform::windows_layer
