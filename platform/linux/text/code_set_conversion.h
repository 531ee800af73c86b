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

// True when iconv converts UTF-8 into codeSet and the code set keeps the
// printable ASCII characters, line feed and carriage return as the same
// single bytes: the texts are used as printf formats and their line ends
// must stay line ends, which UTF-16 or EBCDIC would break.
bool isUsableCodeSet(const char* codeSet);

}  // namespace platform::linux_layer
