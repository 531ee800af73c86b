/*
 * Checks the whole text before copying anything, and returns it unchanged only when every byte is
 * plain. shownPath uses that quoting only for mount-point naming; otherwise it replaces control
 * bytes with '?'.
 */
#include "messages/shown_text.h"

#include <cstdio>

namespace {

bool isPlain(unsigned char byte) { return byte > 0x20 && byte < 0x7F && byte != '"' && byte != '\\'; }

}  // namespace

std::string shownText(std::string_view text) {
  // An empty text counts as not plain, so it shows as "".
  bool plain = !text.empty();
  for (const char c : text) plain = plain && isPlain(static_cast<unsigned char>(c));
  if (plain) return std::string(text);

  std::string shown = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\\': shown += "\\\\"; break;
      case '"': shown += "\\\""; break;
      case '\t': shown += "\\t"; break;
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          shown.push_back(c);
        } else {
          // Five bytes hold a backslash, an x, two hex digits and the null, for example 0x1b
          // becomes \x1b.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02x", byte);
          shown += escape;
        }
    }
  }
  shown.push_back('"');
  return shown;
}

std::string shownPath(std::string_view text, platform::DriveNaming naming) {
  if (naming == platform::DriveNaming::MountPoints) return shownText(text);
  std::string shown(text);
  for (char& c : shown) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Spaces, quotes and bytes of 0x80 and above stay as they are here.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}
