// Fetching a message: the chosen variant, converted into the output code
// set.
#include "messages/catalogue.h"

#include <cstring>
#include <string>

#include "messages/box_frame.h"
#include "messages/message_ids.h"

Language currentLanguage() { return platform::messageLanguage(); }

std::string loadMessage(MessageId n) {
  const char* text = messageText(currentLanguage(), n);
  if (text == nullptr) text = "";  // never asked for; an empty text is harmless
  const std::string framed = withPrintableFrame(text);
  return platform::outputText(framed.data(), framed.size());
}

std::size_t driveLetterIndex() {
  // The letter's byte position depends on how many bytes the characters in
  // front of it take in the output code set, so convert that part alone.
  const char* text = messageText(currentLanguage(), kMsgReportHead);
  const char* placeholder = std::strstr(text, "[X:]");
  const std::size_t prefixLength = static_cast<std::size_t>(placeholder - text) + 1;  // through "["
  return platform::outputText(text, prefixLength).size();
}
