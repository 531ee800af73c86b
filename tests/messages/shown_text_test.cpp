#include "messages/shown_text.h"

#include <gtest/gtest.h>

#include <set>

TEST(ShownText, PlainTextStaysAndEverythingElseIsQuotedAndEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"/media/alice/STICK", "/media/alice/STICK"},
      {"--frobnicate", "--frobnicate"},
      {"/media/alice/MY STICK", "\"/media/alice/MY STICK\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"tab\there", "\"tab\\there\""},
      {"line\nfeed\r", "\"line\\nfeed\\r\""},
      {"\x1b[2J", "\"\\x1b[2J\""},
      {std::string("nul\0byte", 8), "\"nul\\x00byte\""},
      {"caf\xc3\xa9", "\"caf\\xc3\\xa9\""},
      {"\x7f", "\"\\x7f\""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(shownText(text), shown) << shown;
}

// Texts that differ never look the same once shown, and none shows a space
// outside its quotes or a byte a terminal would act on.
TEST(ShownText, DifferentTextsShowDifferently) {
  const std::string texts[] = {"a b", "\"a b\"", "a\\x20b", "\\\"a b\\\"", "a\tb", "a\\tb", "", "\"\"", "\\", "\\\\"};
  std::set<std::string> seen;
  for (const std::string& text : texts) {
    const std::string shown = shownText(text);
    for (const char c : shown) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << shown;
    if (shown.front() != '"') {
      EXPECT_EQ(shown.find(' '), std::string::npos) << shown;
    }
    EXPECT_TRUE(seen.insert(shown).second) << text << " shows as another text does: " << shown;
  }
}

// Where drives are named by letter, paths show as the system shows them:
// "C:\" and not "\"C:\\\\\"", a folder named in the user's code page (here
// Big5 for 中文) in its own bytes; only control bytes, which no such path
// holds, become "?". With mount points a path shows as shownText shows it.
TEST(ShownPath, AsTheSystemShowsPaths) {
  using platform::DriveNaming;
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\", "C:\\"},
      {"\\\\.\\C:", "\\\\.\\C:"},
      {"C:\\My Stick", "C:\\My Stick"},
      {"C:\\\xa4\xa4\xa4\xe5", "C:\\\xa4\xa4\xa4\xe5"},
      {"a\"b", "a\"b"},
      {"bell\x07\x1b[2J\x7f", "bell??[2J?"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(shownPath(text, DriveNaming::DriveLetters), shown) << shown;
    EXPECT_EQ(shownPath(text, DriveNaming::MountPoints), shownText(text)) << shown;
  }
}
