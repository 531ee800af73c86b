// Fetching into the shared buffer: conversion, replacement and the drive
// letter of message 107 in every language and code set.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "messages/catalogue.h"

namespace {

constexpr Language kLanguages[] = {Language::English, Language::TraditionalChinese,
                                   Language::SimplifiedChinese};
constexpr const char* kCodeSets[] = {"UTF-8", "GB18030", "GBK", "GB2312", "BIG5", "BIG5-HKSCS"};

// Reads fetched bytes back as UTF-8, to see what a console in that code set
// would show.
std::string backToUtf8(const std::string& bytes, const char* codeSet) {
  iconv_t converter = iconv_open("UTF-8", codeSet);
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << codeSet;
  std::string input = bytes;
  char output[1024];
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output;
  std::size_t outLeft = sizeof output;
  const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << codeSet;
  iconv(converter, nullptr, nullptr, &out, &outLeft);
  iconv_close(converter);
  return std::string(output, static_cast<std::size_t>(out - output));
}

}  // namespace

TEST(Fetch, ConvertsIntoTheCodeSetAndShowsMissingCharactersAsQuestionMarks) {
  setMessageLocale(Language::SimplifiedChinese, "GB18030");
  EXPECT_EQ(loadMessage(kMsgFixedDrive), "\xB1\xBE\xB5\xD8\xB4\xC5\xC5\xCC");  // 本地磁盘
  setMessageLocale(Language::TraditionalChinese, "BIG5");
  EXPECT_EQ(loadMessage(kMsgFixedDrive), "\xB5\x77\xBA\xD0\xBE\xF7");  // 硬碟機
  setMessageLocale(Language::TraditionalChinese, "GB2312");
  EXPECT_EQ(loadMessage(kMsgFixedDrive), "\xD3\xB2\xB5\xFA?");  // 機 has no GB2312 code
  setMessageLocale(Language::English, "BIG5");
  EXPECT_EQ(loadMessage(kMsgDriveUnavailable), messageText(Language::English, 108));
  setMessageLocale(Language::English, "NO-SUCH-CODE-SET");
  EXPECT_EQ(loadMessage(kMsgStoppedEarly), messageText(Language::English, 140));
}

TEST(Fetch, DriveLetterReplacesThePlaceholderInEveryLanguageAndCodeSet) {
  for (Language language : kLanguages) {
    const std::string text = messageText(language, 107);
    std::string expected = text;
    expected.replace(expected.find("[X:]"), 4, "[E:]");
    for (const char* codeSet : kCodeSets) {
      setMessageLocale(language, codeSet);
      const std::string original = loadMessage(kMsgReportHead);
      const std::size_t index = driveLetterIndex();
      ASSERT_LT(index, original.size()) << codeSet;
      EXPECT_EQ(original.compare(index - 1, 3, "[X:"), 0) << codeSet << " " << static_cast<int>(language);
      std::string fetched = original;
      fetched[index] = 'E';
      const std::string withLetter = backToUtf8(fetched, codeSet);
      // Where the code set holds every character, the round trip gives the
      // text back with nothing changed but the letter.
      if (backToUtf8(original, codeSet) == text) {
        EXPECT_EQ(withLetter, expected) << codeSet << " " << static_cast<int>(language);
      } else {
        EXPECT_NE(withLetter.find("[E:]"), std::string::npos) << codeSet;
      }
    }
  }
  setMessageLocale(Language::TraditionalChinese, "UTF-8");
  EXPECT_EQ(driveLetterIndex(), 11u);
  setMessageLocale(Language::TraditionalChinese, "BIG5");
  EXPECT_EQ(driveLetterIndex(), 8u);
}
