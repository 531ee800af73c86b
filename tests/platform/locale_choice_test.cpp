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
    const platform::linux_layer::MessageLocale locale = localeFromName(c.name);
    EXPECT_EQ(locale.language, c.language) << c.name;
    EXPECT_EQ(locale.codeSet, c.codeSet) << c.name;
  }
}

TEST(LocaleChoice, EnvironmentNamesTheLocaleInTheOrderOfTheMessageCategory) {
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
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  }
  for (const auto& c : cases) {
    const char* values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) {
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
