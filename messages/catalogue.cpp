// Fetching a message: the chosen variant, converted into the output code
// set, into the one shared buffer.
#include "messages/catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/code_set_conversion.h"
#include "messages/message_ids.h"

char messageBuffer[256];

namespace {

struct MessageLocale {
  bool chosen = false;
  Language language = Language::English;
  const char* codeSet = "UTF-8";
};

MessageLocale messageLocale;

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty names
// the locale, as the C library would resolve the message category.
const char* localeNameFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

void chooseFromEnvironmentOnce() {
  if (messageLocale.chosen) return;
  chooseMessageLocale(localeNameFromEnvironment(), &messageLocale.language, &messageLocale.codeSet);
  messageLocale.chosen = true;
}

}  // namespace

Language currentLanguage() {
  chooseFromEnvironmentOnce();
  return messageLocale.language;
}

const char* currentCodeSet() {
  chooseFromEnvironmentOnce();
  return messageLocale.codeSet;
}

void setMessageLocale(Language language, const char* codeSet) {
  messageLocale.language = language;
  messageLocale.codeSet = codeSet;
  messageLocale.chosen = true;
}

void loadMessage(unsigned n) {
  const char* text = messageText(currentLanguage(), n);
  if (text == nullptr) text = "";  // never asked for; an empty text is harmless
  const std::string converted = convertFromUtf8(text, std::strlen(text), currentCodeSet());
  const std::size_t kept = std::min(converted.size(), sizeof messageBuffer - 1);
  std::memcpy(messageBuffer, converted.data(), kept);
  messageBuffer[kept] = '\0';
}

std::size_t driveLetterIndex() {
  // The letter's byte position depends on how many bytes the characters in
  // front of it take in the output code set, so convert that part alone.
  const char* text = messageText(currentLanguage(), kMsgReportHead);
  const char* placeholder = std::strstr(text, "[X:]");
  const std::size_t prefixLength = static_cast<std::size_t>(placeholder - text) + 1;  // through "["
  return convertFromUtf8(text, prefixLength, currentCodeSet()).size();
}
