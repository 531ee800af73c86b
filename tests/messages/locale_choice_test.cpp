/*
 * Checks that chooseMessageLocale picks a language and an output code set from a locale name, and
 * that loadMessage writes the text of the locale set by setMessageLocale into messageBuffer. The
 * table expects Chinese only for names starting "zh" followed by '_', '.' or the end. TW, HK and
 * MO are taken as Traditional and any other territory as Simplified. A known code set comes back
 * in one spelling, any other falls back to UTF-8, and text after '@' does not count.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "messages/catalogue.h"

namespace {

// One expected outcome: the locale name, and the language and code set it must yield.
struct LocaleCase {
  const char* name;
  Language language;
  const char* codeSet;
};

constexpr LocaleCase kCases[] = {
    {"", Language::English, "UTF-8"},
    {"C", Language::English, "UTF-8"},
    {"POSIX", Language::English, "UTF-8"},
    {"C.UTF-8", Language::English, "UTF-8"},
    {"en_US.UTF-8", Language::English, "UTF-8"},
    {"de_DE.utf8", Language::English, "UTF-8"},
    {"ja_JP.UTF-8", Language::English, "UTF-8"},
    {"ko_KR.EUC-KR", Language::English, "UTF-8"},  // a code set we do not convert to
    {"en_US.ISO-8859-1", Language::English, "UTF-8"},
    {"zh_TW.UTF-8", Language::TraditionalChinese, "UTF-8"},
    {"zh_TW.BIG5", Language::TraditionalChinese, "BIG5"},
    {"zh_TW.big5", Language::TraditionalChinese, "BIG5"},
    {"zh_HK.BIG5-HKSCS", Language::TraditionalChinese, "BIG5-HKSCS"},
    {"zh_HK.big5hkscs", Language::TraditionalChinese, "BIG5-HKSCS"},
    {"zh_MO", Language::TraditionalChinese, "UTF-8"},
    {"zh_TW.UTF-8@radical", Language::TraditionalChinese, "UTF-8"},
    {"zh_CN.GB18030", Language::SimplifiedChinese, "GB18030"},
    {"zh_CN.gbk", Language::SimplifiedChinese, "GBK"},
    {"zh_CN.GB2312", Language::SimplifiedChinese, "GB2312"},
    {"zh_CN.UTF-8", Language::SimplifiedChinese, "UTF-8"},
    {"zh_SG.GBK", Language::SimplifiedChinese, "GBK"},
    {"zh", Language::SimplifiedChinese, "UTF-8"},
    {"zh_XX.utf8", Language::SimplifiedChinese, "UTF-8"},
    {"zh.GB18030@stroke", Language::SimplifiedChinese, "GB18030"},
    {"zhx_TW.BIG5", Language::English, "BIG5"},  // not Chinese, but the code set still applies
    {"en_TW.UTF-8", Language::English, "UTF-8"},
};

}  // namespace

TEST(LocaleChoice, LanguageAndCodeSetFromTheLocaleName) {
  for (const LocaleCase& c : kCases) {
    Language language = Language::English;
    const char* codeSet = nullptr;
    // language starts as English and codeSet as nullptr, so the test also sees that a code set is
    // given for each name.
    chooseMessageLocale(c.name, &language, &codeSet);
    EXPECT_EQ(language, c.language) << c.name;
    ASSERT_NE(codeSet, nullptr) << c.name;
    EXPECT_STREQ(codeSet, c.codeSet) << c.name;
  }
}

TEST(LocaleChoice, FetchFollowsTheChosenLocale) {
  setMessageLocale(Language::TraditionalChinese, "UTF-8");
  EXPECT_EQ(currentLanguage(), Language::TraditionalChinese);
  // The result is read from messageBuffer, which loadMessage fills.
  loadMessage(112);
  EXPECT_STREQ(messageBuffer, "硬碟機");
  setMessageLocale(Language::SimplifiedChinese, "UTF-8");
  loadMessage(112);
  EXPECT_STREQ(messageBuffer, "本地磁盘");
  setMessageLocale(Language::English, "UTF-8");
  loadMessage(140);  // the English variant of 140 is a Chinese sentence
  EXPECT_STREQ(messageBuffer, messageText(Language::English, 140));
  char line[256];
  // Formatting straight from messageBuffer with two unsigned values checks that its conversions
  // survived the load.
  std::snprintf(line, sizeof line, messageBuffer, 5u, 2u);
  EXPECT_STREQ(line, "测试执行完毕！共测试 5 圈，在第 2 圈出现错误，提前结束测试！\n\n");
}
