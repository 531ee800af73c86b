// The numbered messages 101-140 in English, Traditional and Simplified
// Chinese, and the single buffer they are fetched into.
#pragma once

#include <cstddef>

// The most recently fetched message, narrow and NUL-terminated, at most 255
// bytes. Callers print it as a format or copy it into a longer text.
extern char messageBuffer[256];

// Fetches message n (101-140) in the user's language and output encoding
// into messageBuffer.
void loadMessage(unsigned n);

enum class Language { English, TraditionalChinese, SimplifiedChinese };

// The catalogue's own text of message n in a language, UTF-8; nullptr for a
// number the catalogue does not hold.
const char* messageText(Language language, unsigned n);

// The language and output code set in use. They are taken from the
// environment (LC_ALL, LC_MESSAGES, LANG) at the first fetch; tests may set
// them directly. codeSet is an iconv name, "UTF-8" for no conversion.
Language currentLanguage();
const char* currentCodeSet();
void setMessageLocale(Language language, const char* codeSet);
// Decides language and code set from a locale name such as "zh_TW.BIG5".
void chooseMessageLocale(const char* localeName, Language* language, const char** codeSet);

// Right after loadMessage(107): the index in messageBuffer of the "X" in
// "[X:]", which the drive letter replaces.
std::size_t driveLetterIndex();

// printf rounds an exactly halfway figure to even; the program's figures
// round it away from zero. Pass every double through this with the number
// of decimals it is printed with.
double roundingForPrint(double value, int decimals);
