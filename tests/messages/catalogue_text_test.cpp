// Invariants of the compiled-in texts that every caller relies on.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display_columns.h"
#include "messages/catalogue.h"

namespace {

// The three languages that the catalogue tests walk through.
constexpr Language kLanguages[] = {Language::English, Language::TraditionalChinese,
                                   Language::SimplifiedChinese};

// Every message number from 101 to kLastMessageId except 133, which holds no text; the first test
// checks both ends and the gap.
std::vector<unsigned> heldNumbers() {
  std::vector<unsigned> numbers;
  for (unsigned n = 101; n <= kLastMessageId; ++n) {
    if (n != 133) numbers.push_back(n);
  }
  return numbers;
}

// The printf conversions of a text in order; "!" marks a "%" that does not
// start a well-formed conversion.
std::vector<std::string> conversionsOf(const char* text) {
  // Walks the text once. At each '%' it skips flags, width, a '.' with precision and any 'l' or
  // 'h', then needs one of the letters diuxXfsc; for example "%8.2f" gives "%8.2f" and "%02d"
  // gives "%02d".
  std::vector<std::string> found;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '%') continue;
    const char* start = p++;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    while (*p == 'l' || *p == 'h') ++p;
    // On a bad letter p rests on it and the loop's ++p steps past it, so "%%" gives a single "!".
    // At the terminator the scan stops at once, so p never runs past it.
    if (*p == '\0' || std::strchr("diuxXfsc", *p) == nullptr) {
      found.push_back("!");
      if (*p == '\0') break;
      continue;
    }
    // The +1 takes in the conversion letter itself.
    found.emplace_back(start, static_cast<std::size_t>(p - start + 1));
  }
  return found;
}

// The 0 in the format attribute has the compiler check the format string alone, not the arguments
// given.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 0)));
std::string formatted(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf cuts output longer than 511 bytes short.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

// Drops the single leading carriage return that progress texts start with.
std::string afterCarriageReturn(const std::string& text) {
  return !text.empty() && text[0] == '\r' ? text.substr(1) : text;
}

// The text whose last cell ends exactly at display column `end`, taken back
// to the previous space; empty when no cell ends there or the next cell is
// not a space (so the field would run on).
std::string fieldEndingAt(const std::string& line, int end) {
  const std::vector<DisplayCell> cells = displayCells(line);
  std::size_t last = cells.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Columns only grow from cell to cell, so at most one cell ends at column end.
    if (cells[i].firstColumn + cells[i].width == end) last = i;
  }
  if (last == cells.size() || cells[last].codePoint == U' ') return "";
  // A newline after the field also closes it, which the header text needs because it ends in one.
  if (last + 1 < cells.size() && cells[last + 1].codePoint != U' ' && cells[last + 1].codePoint != U'\n') {
    return "";
  }
  // Walks back over non-space cells to the field's first cell.
  std::size_t first = last;
  while (first > 0 && cells[first - 1].codePoint != U' ') --first;
  const std::vector<DisplayCell> all = cells;
  std::string field;
  // Re-encode the cells of the field as UTF-8.
  for (std::size_t i = first; i <= last; ++i) {
    const char32_t c = all[i].codePoint;
    // Encodes each code point in one, two or three bytes by its range; for example U+00E9 gives
    // 0xC3 0xA9.
    if (c < 0x80) {
      field.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      field.push_back(static_cast<char>(0xC0 | (c >> 6)));
      field.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      field.push_back(static_cast<char>(0xE0 | (c >> 12)));
      field.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      field.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return field;
}

// The label of a progress text is everything before its first conversion, with the leading
// carriage return dropped.
std::string labelOf(const char* text) {
  const std::string line = afterCarriageReturn(text);
  return line.substr(0, line.find('%'));
}

// The display columns at which the five header titles, and the matching fields of a formatted
// progress line, end.
constexpr int kColumnEnds[] = {21, 35, 49, 61, 71};

}  // namespace

// Each held number has a text in each language, while 100, 133 and the number past kLastMessageId
// give nullptr.
TEST(CatalogueText, EveryHeldNumberHasANonEmptyTextInEveryLanguage) {
  for (Language language : kLanguages) {
    for (unsigned n : heldNumbers()) {
      const char* text = messageText(language, n);
      ASSERT_NE(text, nullptr) << n;
      EXPECT_GT(std::strlen(text), 0u) << n;
    }
    EXPECT_EQ(messageText(language, 100), nullptr);
    EXPECT_EQ(messageText(language, 133), nullptr);
    EXPECT_EQ(messageText(language, kLastMessageId + 1), nullptr);
  }
}

// A caller passes one argument list whatever the language. So both Chinese variants must hold
// exactly the English conversions in the same order, and no English text may hold a stray '%'.
TEST(CatalogueText, VariantsShareTheirConversionsInOrderAndHoldNoStrayPercent) {
  for (unsigned n : heldNumbers()) {
    const std::vector<std::string> english = conversionsOf(messageText(Language::English, n));
    for (const std::string& conversion : english) EXPECT_NE(conversion, "!") << n;
    EXPECT_EQ(conversionsOf(messageText(Language::TraditionalChinese, n)), english) << n;
    EXPECT_EQ(conversionsOf(messageText(Language::SimplifiedChinese, n)), english) << n;
  }
  // Pins message 120 so that a change to its conversions shows here, and not only as a mismatch
  // between variants.
  EXPECT_EQ(conversionsOf(messageText(Language::English, 120)),
            (std::vector<std::string>{"%8u", "%8.2f", "%8.2f", "%8u", "%02d", "%02d", "%02d"}));
}

TEST(CatalogueText, EveryTextFitsTheBufferInEveryOutputCodeSet) {
  // Each text is converted to the code set given to setMessageLocale, and must come to at most 255
  // bytes in every pairing.
  for (const char* codeSet : {"UTF-8", "GB18030", "BIG5"}) {
    for (Language language : kLanguages) {
      for (unsigned n : heldNumbers()) {
        const char* text = messageText(language, n);
        setMessageLocale(language, codeSet);
        EXPECT_LE(platform::outputText(text, std::strlen(text)).size(), 255u) << codeSet << " " << n;
      }
    }
  }
  // The largest texts, as a check on the tables themselves.
  const char* usage = messageText(Language::English, 102);
  // Exact sizes of the longest English text, and of the Traditional Chinese banner in GB18030,
  // catch a change to the tables themselves.
  EXPECT_EQ(std::strlen(usage), 191u);
  const char* banner = messageText(Language::TraditionalChinese, 101);
  setMessageLocale(Language::TraditionalChinese, "GB18030");
  EXPECT_EQ(platform::outputText(banner, std::strlen(banner)).size(), 156u);
}

// Each banner ends in a newline and splits into four lines of 38 display columns; the two Chinese
// banners are the same text.
TEST(CatalogueText, BannersAreFourLinesOf38Columns) {
  for (Language language : kLanguages) {
    const std::string banner = messageText(language, 101);
    ASSERT_EQ(banner.back(), '\n');
    std::vector<std::string> lines;
    // Splits at each newline. The final newline leaves no empty fifth piece, because start then
    // equals the size.
    for (std::size_t start = 0; start < banner.size();) {
      const std::size_t end = banner.find('\n', start);
      lines.push_back(banner.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_EQ(displayWidth(line), 38) << line;
    EXPECT_NE(lines[1].find("Korvel v1.7 "), std::string::npos);
    EXPECT_NE(lines[2].find("2016-03-24   by Ambrin "), std::string::npos);
  }
  EXPECT_STREQ(messageText(Language::TraditionalChinese, 101), messageText(Language::SimplifiedChinese, 101));
}

// Each progress text starts with a carriage return, and its label before the first conversion is
// 10 columns wide in every language.
TEST(CatalogueText, ProgressLabelsAreTenColumnsWide) {
  for (Language language : kLanguages) {
    for (unsigned n : {120u, 121u, 123u, 124u, 125u}) {
      const char* text = messageText(language, n);
      EXPECT_EQ(text[0], '\r') << n;
      EXPECT_EQ(displayWidth(labelOf(text)), 10) << n << " " << static_cast<int>(language);
    }
  }
}

// Header 122 must have a field ending at each column of kColumnEnds and be 71 columns wide without
// its newline. Progress lines formatted with sample values must put their units and time on those
// same columns.
TEST(CatalogueText, HeaderTitlesAndProgressFieldsEndOnTheSameColumns) {
  for (Language language : kLanguages) {
    const std::string header = messageText(language, 122);
    for (int end : kColumnEnds) EXPECT_NE(fieldEndingAt(header, end), "") << "122 at " << end;
    EXPECT_EQ(displayWidth(header.substr(0, header.size() - 1)), 71);

    for (unsigned n : {120u, 121u}) {
      const std::string line =
          afterCarriageReturn(formatted(messageText(language, n), 12345678u, 99999.99, 0.5, 7u, 99, 5, 9));
      const char* expected[] = {"MB", "MB/s", "MB/s", "MB", "99:05:09"};
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fieldEndingAt(line, kColumnEnds[i]), expected[i]) << n << " at " << kColumnEnds[i];
      }
      // The first %8.2f is eight wide and ends at column 30, between the first two unit columns.
      EXPECT_EQ(fieldEndingAt(line, 30), "99999.99") << n;
      EXPECT_EQ(displayWidth(line), 75) << n;  // four trailing spaces
    }
    for (unsigned n : {124u, 125u}) {
      // Messages 124 and 125 take only an unsigned and a double; they show "-" at columns 30 and
      // 58, and "--:--:--" in place of a time.
      const std::string line = afterCarriageReturn(formatted(messageText(language, n), 1u, 12.5));
      const char* expected[] = {"MB", "MB/s", "MB/s", "MB", "--:--:--"};
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fieldEndingAt(line, kColumnEnds[i]), expected[i]) << n << " at " << kColumnEnds[i];
      }
      EXPECT_EQ(fieldEndingAt(line, 30), "-") << n;
      EXPECT_EQ(fieldEndingAt(line, 58), "-") << n;
    }
  }
}

// Report labels 109, 110, 111, 114 and 115 are 12 columns wide in English and 10 in each Chinese
// variant.
TEST(CatalogueText, ReportLabelsAreTwelveColumnsInEnglishAndTenInChinese) {
  for (unsigned n : {109u, 110u, 111u, 114u, 115u}) {
    EXPECT_EQ(displayWidth(messageText(Language::English, n)), 12) << n;
    EXPECT_EQ(displayWidth(messageText(Language::TraditionalChinese, n)), 10) << n;
    EXPECT_EQ(displayWidth(messageText(Language::SimplifiedChinese, n)), 10) << n;
  }
}

TEST(CatalogueText, LineEndingsOfProgressLinesAndQuestions) {
  for (Language language : kLanguages) {
    // Questions 103, 104, 105 and 136 all end in a colon and a space; 120 ends in four spaces, and
    // 125 in four spaces and two newlines.
    for (unsigned n : {103u, 104u, 105u, 136u}) {
      const std::string text = messageText(language, n);
      EXPECT_EQ(text.substr(text.size() - 2), ": ") << n;
    }
    const std::string progress = messageText(language, 120);
    EXPECT_EQ(progress.substr(progress.size() - 4), "    ");
    const std::string verified = messageText(language, 125);
    EXPECT_EQ(verified.substr(verified.size() - 6), "    \n\n");
  }
}

TEST(CatalogueText, EachFetchGivesItsOwnTextWhole) {
  setMessageLocale(Language::English, "UTF-8");
  // loadMessage hands back the whole catalogue text. The unused number 133 gives an empty text,
  // where messageText gives nullptr.
  EXPECT_EQ(loadMessage(kMsgUsage), messageText(Language::English, 102));
  EXPECT_EQ(loadMessage(kMsgFixedDrive), "Fixed Drive");
  EXPECT_EQ(loadMessage(static_cast<MessageId>(133)), "");  // not used: an empty text
}

TEST(CatalogueText, FetchFollowsTheChosenLocale) {
  // The language set by setMessageLocale, as currentLanguage reports it, decides which variant
  // loadMessage returns.
  setMessageLocale(Language::TraditionalChinese, "UTF-8");
  EXPECT_EQ(currentLanguage(), Language::TraditionalChinese);
  EXPECT_EQ(loadMessage(kMsgFixedDrive), "硬碟機");
  setMessageLocale(Language::SimplifiedChinese, "UTF-8");
  EXPECT_EQ(loadMessage(kMsgFixedDrive), "本地磁盘");
  setMessageLocale(Language::English, "UTF-8");
  // The English variant of 140 is a Chinese sentence.
  const std::string stoppedEarly = loadMessage(kMsgStoppedEarly);
  EXPECT_EQ(stoppedEarly, messageText(Language::English, 140));
  char line[256];
  // Filling the two %u conversions of message 140 with 5 and 2 shows that its text and conversions
  // came through the load whole.
  std::snprintf(line, sizeof line, stoppedEarly.c_str(), 5u, 2u);
  EXPECT_STREQ(line, "测试执行完毕！共测试 5 圈，在第 2 圈出现错误，提前结束测试！\n\n");
}
