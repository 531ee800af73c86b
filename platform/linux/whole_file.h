// Reading a small file whole: the fill records and the probe's journal.
#pragma once

#include <cstddef>
#include <string>

namespace platform::linux_layer {

// Reads from fd until its end into *content. False on a read error or when
// the file holds more than maxBytes (it may have grown since it was looked
// at); *content is then left as it was. fd stays open.
[[nodiscard]] bool readWholeFile(int fd, std::size_t maxBytes, std::string* content);

}  // namespace platform::linux_layer
