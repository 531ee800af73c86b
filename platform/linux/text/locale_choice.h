// The catalogue language and the output code set, from a locale name such
// as "zh_TW.BIG5" ("language_TERRITORY.codeset@modifier").
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::linux_layer {

struct MessageLocale {
  MessageLanguage language = MessageLanguage::English;
  std::string codeSet = "UTF-8";  // an iconv name; "UTF-8" for no conversion
};

// Reads the name as text, so that it works whether or not that locale is
// installed.
MessageLocale localeFromName(const char* localeName);

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, as
// the C library resolves the message category; "" when none is.
const char* localeNameFromEnvironment();

}  // namespace platform::linux_layer
