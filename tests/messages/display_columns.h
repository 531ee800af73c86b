// Display width of UTF-8 text on a console: East Asian wide characters and
// the box-drawing characters of the Chinese banner take two columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One decoded character: its code point, the column it starts on, and a width of 1 or 2 columns.
struct DisplayCell {
  char32_t codePoint;
  int firstColumn;  // counted from 0
  int width;
};

inline std::vector<DisplayCell> displayCells(const std::string& text) {
  std::vector<DisplayCell> cells;
  int column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone: 0xF0 and up gives four bytes, 0xE0 three, 0xC0
    // two, else one. A stray continuation byte thus becomes a one-byte cell of its own value.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For example "é", 0xC3 0xA9: 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9. A sequence
    // cut off at the end decodes from the bytes present.
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    const bool wide = (code >= 0x2500 && code <= 0x257F) || (code >= 0x2E80 && code <= 0x9FFF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6);
    const int width = wide ? 2 : 1;
    cells.push_back({code, column, width});
    column += width;
    i += length;
  }
  return cells;
}

// The column just after the last cell, or 0 for empty text.
inline int displayWidth(const std::string& text) {
  const std::vector<DisplayCell> cells = displayCells(text);
  return cells.empty() ? 0 : cells.back().firstColumn + cells.back().width;
}
