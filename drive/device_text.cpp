/*
 * Copies device-reported text into a console line, one output byte per input byte, replacing
 * unprintable bytes.
 */
#include "drive/device_text.h"

void appendDeviceText(std::string& line, const std::string& text) {
  // Output grows by exactly text.size(), so one reservation covers every push.
  line.reserve(line.size() + text.size());
  for (const char byte : text) {
    const unsigned char code = static_cast<unsigned char>(byte);
    line.push_back(code >= 0x20 && code <= 0x7E ? byte : '?');
  }
}
