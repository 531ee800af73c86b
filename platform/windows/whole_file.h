// Reading a small file whole: the fill records and the probe's journal.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform::windows_layer {

// Reads from file until its end into *content. False on a read error or
// when the file holds more than maxBytes (it may have grown since it was
// looked at); *content is then left as it was. file stays open.
[[nodiscard]] bool readWholeFile(HANDLE file, std::size_t maxBytes, std::string* content);

}  // namespace platform::windows_layer
