// Conversion of the catalogue's UTF-8 texts into the output code set.
#pragma once

#include <cstddef>
#include <string>

namespace platform::linux_layer {

// Converts UTF-8 text into codeSet (an iconv name). A character the code
// set lacks becomes "?", and *complete (when given) becomes false. "UTF-8",
// and a code set iconv cannot open, give the text unchanged.
std::string convertFromUtf8(const char* text, std::size_t length, const char* codeSet,
                            bool* complete = nullptr);

}  // namespace platform::linux_layer
