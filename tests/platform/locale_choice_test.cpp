// Language and output code set from a locale name, and the order in which
// the environment names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "messages/catalogue.h"
#include "platform/linux/text/locale_choice.h"

using platform::linux_layer::localeFromName;
using platform::linux_layer::localeNameFromEnvironment;

namespace {

// One row: a locale name with the message language and output code set expected for it.
struct LocaleCase {
  const char* name;
  Language language;
  const char* codeSet;
};

// Rows cover C and POSIX, spellings brought to one form (big5, gbk, big5hkscs) while eucCN and
// CP936 are kept as written, and TW, HK and MO choosing Traditional while other zh territories
// choose Simplified. UTF-8 is the fallback for sets that are unknown, not ASCII-compatible, or
// carry suffixes.
constexpr LocaleCase kCases[] = {
    {"", Language::English, "UTF-8"},
    {"C", Language::English, "UTF-8"},
    {"POSIX", Language::English, "UTF-8"},
    {"C.UTF-8", Language::English, "UTF-8"},
    {"en_US.UTF-8", Language::English, "UTF-8"},
    {"de_DE.utf8", Language::English, "UTF-8"},
    {"ja_JP.UTF-8", Language::English, "UTF-8"},
    {"ko_KR.EUC-KR", Language::English, "EUC-KR"},
    {"en_US.ISO-8859-1", Language::English, "ISO-8859-1"},
    {"zh_TW.EUC-TW", Language::TraditionalChinese, "EUC-TW"},
    {"zh_CN.eucCN", Language::SimplifiedChinese, "eucCN"},
    {"zh_CN.CP936", Language::SimplifiedChinese, "CP936"},
    {"zh_TW.CP950", Language::TraditionalChinese, "CP950"},
    {"zh_TW.NO-SUCH-SET", Language::TraditionalChinese, "UTF-8"},  // unknown to iconv
    {"en_US.UTF-16", Language::English, "UTF-8"},       // known, but not ASCII-compatible
    {"en_US.IBM037", Language::English, "UTF-8"},       // EBCDIC
    {"zh_CN.GBK//TRANSLIT", Language::SimplifiedChinese, "UTF-8"},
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
    // Both the language and the code set must match each row, and the name is printed with a
    // failure.
    const platform::linux_layer::MessageLocale locale = localeFromName(c.name);
    EXPECT_EQ(locale.language, c.language) << c.name;
    EXPECT_EQ(locale.codeSet, c.codeSet) << c.name;
  }
}

TEST(LocaleChoice, EnvironmentNamesTheLocaleInTheOrderOfTheMessageCategory) {
  // An empty LC_ALL is passed over just like an unset one, and the empty string comes back when
  // nothing names a locale.
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"zh_TW.BIG5", "zh_CN.GBK", "en_US.UTF-8", "zh_TW.BIG5"},
      {"", "zh_CN.GBK", "en_US.UTF-8", "zh_CN.GBK"},
      {nullptr, nullptr, "zh_HK.UTF-8", "zh_HK.UTF-8"},
      {nullptr, "", "", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  // The three variables are saved first and restored after the loop, so later tests see the
  // environment they started with.
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  }
  for (const auto& c : cases) {
    const char* values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) {
      // nullptr in a row means unset, which is not the same as set to empty.
      if (values[i] != nullptr) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_STREQ(localeNameFromEnvironment(), c.expected) << c.expected;
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

namespace {

// Joins count copies of piece.
std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The banner's first two lines as bytes: top border and the start of the
// first content line, framed with these (already converted) characters.
std::string bannerHead(const std::string& topLeft, const std::string& across,
                       const std::string& topRight, const std::string& side) {
  // A corner, 17 horizontal pieces and the other corner, then a newline, the left side and the
  // start of the banner text.
  return topLeft + repeated(across, 17) + topRight + "\n" + side + "Korvel v1.7";
}

}  // namespace

TEST(LocaleChoice, BannerFrameFallsBackToWhatTheCodeSetHolds) {
  const struct {
    const char* localeName;
    std::string expected;
  } cases[] = {
      // GB2312 and GBK hold the heavy frame.
      {"zh_CN.eucCN", bannerHead("\xA9\xB3", "\xA9\xA5", "\xA9\xB7", "\xA9\xA7")},
      {"zh_CN.CP936", bannerHead("\xA9\xB3", "\xA9\xA5", "\xA9\xB7", "\xA9\xA7")},
      {"zh_TW.CP936", bannerHead("\xA9\xB3", "\xA9\xA5", "\xA9\xB7", "\xA9\xA7")},
      // Big5, code page 950 and CNS 11643 hold only the light frame.
      {"zh_TW.BIG5", bannerHead("\xA2\x7A", "\xA2\x77", "\xA2\x7B", "\xA2\x78")},
      {"zh_TW.CP950", bannerHead("\xA2\x7A", "\xA2\x77", "\xA2\x7B", "\xA2\x78")},
      {"zh_CN.BIG5", bannerHead("\xA2\x7A", "\xA2\x77", "\xA2\x7B", "\xA2\x78")},
      {"zh_TW.EUC-TW", bannerHead("\xA3\xBC", "\xA3\xB9", "\xA3\xBD", "\xA3\xBA")},
      // Neither frame: one "?" per character.
      {"zh_TW.ISO-8859-1", bannerHead("?", "?", "?", "?")},
      // Unknown code set: UTF-8, heavy frame.
      {"zh_TW.NO-SUCH-SET", bannerHead("\u250F", "\u2501", "\u2513", "\u2503")},
      {"zh_CN.UTF-8", bannerHead("\u250F", "\u2501", "\u2513", "\u2503")},
  };
  // Each row feeds localeFromName's code set into setMessageLocale, so spelling changes are
  // covered too. zh_TW.CP936 shows that the frame follows the code set, not the territory.
  for (const auto& c : cases) {
    const platform::linux_layer::MessageLocale locale = localeFromName(c.localeName);
    setMessageLocale(locale.language, locale.codeSet.c_str());
    // Only as many bytes as the expected head are compared.
    EXPECT_EQ(loadMessage(kMsgBanner).substr(0, c.expected.size()), c.expected) << c.localeName;
  }
  // The English banner has no box characters and stays as it is.
  for (const char* localeName : {"en_US.BIG5", "en_US.ISO-8859-1", "en_US.CP950"}) {
    const platform::linux_layer::MessageLocale locale = localeFromName(localeName);
    setMessageLocale(locale.language, locale.codeSet.c_str());
    // The English banner equals the catalogue's English entry unchanged, whatever the code set.
    EXPECT_EQ(loadMessage(kMsgBanner), messageText(Language::English, 101)) << localeName;
  }
}
