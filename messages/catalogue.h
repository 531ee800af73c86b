// The numbered messages, 101 to kLastMessageId, in English, Traditional and
// Simplified Chinese.
#pragma once

#include <cstddef>
#include <string>

#include "messages/message_ids.h"
#include "platform/platform.h"

// Message n (101 to kLastMessageId) in the user's language and output
// encoding. Callers print it as a format or copy it into a longer text.
[[nodiscard]] std::string loadMessage(MessageId n);

using Language = platform::MessageLanguage;

// The catalogue's own text of message n in a language, UTF-8; nullptr for a
// number the catalogue does not hold.
const char* messageText(Language language, unsigned n);

// The language in use: the user's, from the system's settings, unless
// setMessageLocale has fixed it.
Language currentLanguage();
using platform::setMessageLocale;

// The index in loadMessage(107)'s text of the "X" in "[X:]", which the
// drive letter replaces.
std::size_t driveLetterIndex();

// printf rounds an exactly halfway figure to even; the program's figures
// round it away from zero. Pass every double through this with the number
// of decimals it is printed with.
double roundingForPrint(double value, int decimals);
