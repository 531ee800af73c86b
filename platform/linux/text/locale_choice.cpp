#include "platform/linux/text/locale_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/linux/text/code_set_conversion.h"

namespace platform::linux_layer {

namespace {

struct KnownCodeSet {
  const char* spelling;  // lower case, "-" and "_" removed
  const char* iconvName;
};

constexpr KnownCodeSet kKnownCodeSets[] = {
    {"utf8", "UTF-8"},   {"gb18030", "GB18030"}, {"gbk", "GBK"},
    {"gb2312", "GB2312"}, {"big5", "BIG5"},       {"big5hkscs", "BIG5-HKSCS"},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A code set name is letters, digits, "-" and "_"; anything else (an iconv
// suffix such as "//TRANSLIT", a path) is not taken from the environment.
bool isPlainName(std::string_view spelled) {
  if (spelled.empty()) return false;
  for (char c : spelled) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string codeSetFor(std::string_view spelled) {
  std::string folded;
  for (char c : spelled) {
    if (c == '-' || c == '_') continue;
    folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  for (const KnownCodeSet& known : kKnownCodeSets) {
    if (folded == known.spelling) return known.iconvName;
  }
  // Any other code set the converter knows by that name, as long as the
  // texts stay usable in it.
  const std::string name(spelled);
  if (isPlainName(spelled) && isUsableCodeSet(name.c_str())) return name;
  return "UTF-8";  // none named, or none the converter knows
}

MessageLanguage languageFor(std::string_view language, std::string_view territory) {
  if (!equalsIgnoringCase(language, "zh")) return MessageLanguage::English;
  for (const char* traditional : {"TW", "HK", "MO"}) {
    if (equalsIgnoringCase(territory, traditional)) return MessageLanguage::TraditionalChinese;
  }
  return MessageLanguage::SimplifiedChinese;
}

}  // namespace

MessageLocale localeFromName(const char* localeName) {
  const std::string_view name = localeName != nullptr ? localeName : "";
  const std::size_t modifierStart = std::min(name.find('@'), name.size());
  const std::string_view withoutModifier = name.substr(0, modifierStart);
  const std::size_t dot = std::min(withoutModifier.find('.'), withoutModifier.size());
  const std::string_view languageAndTerritory = withoutModifier.substr(0, dot);
  const std::string_view spelledCodeSet =
      dot < withoutModifier.size() ? withoutModifier.substr(dot + 1) : std::string_view{};

  const std::size_t underscore = std::min(languageAndTerritory.find('_'), languageAndTerritory.size());
  const std::string_view territory = underscore < languageAndTerritory.size()
                                         ? languageAndTerritory.substr(underscore + 1)
                                         : std::string_view{};
  MessageLocale locale;
  locale.language = languageFor(languageAndTerritory.substr(0, underscore), territory);
  // C and POSIX name no code set of their own; C.UTF-8 names UTF-8.
  locale.codeSet = codeSetFor(spelledCodeSet);
  return locale;
}

const char* localeNameFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

}  // namespace platform::linux_layer
