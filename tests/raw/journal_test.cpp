// The probe's journal file, its state folder and the transfer buffers, on
// this machine's own file system (a fresh temporary folder).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/raw_device.h"

namespace fs = std::filesystem;

namespace {

// Each call makes a new folder under the system's temporary folder, with a random number in its
// name so that separate runs seldom meet; create_directories throws if the folder cannot be made,
// which fails the test at once.
fs::path freshFolder() {
  std::random_device random;
  const fs::path folder = fs::temp_directory_path() / ("korvel-journal-" + std::to_string(random()));
  fs::create_directories(folder);
  return folder;
}

// Owns one fresh folder for the life of a test and removes it with all it holds when the test
// ends; the error_code overload keeps a failed removal from throwing out of the destructor.
struct ScratchFolder {
  fs::path path = freshFolder();
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// On POSIX an empty value unsets the variable, so a saved "" puts a variable that was unset back
// as unset.
void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

TEST(Journal, AppendsSurviveClosingAndReopening) {
  ScratchFolder scratch;
  const std::string path = (scratch.path / "loop3.journal").string();
  // Bytes of every value, NUL and CR LF among them: the journal is binary.
  std::string first;
  // 256 bytes of every value, then CR LF and 0x1A make 259 bytes; a file opened in text mode would
  // change the line-ending pair, and the comparison below would fail.
  for (int value = 0; value < 256; ++value) first.push_back(static_cast<char>(value));
  first += "\r\n\x1a";

  platform::JournalFile* journal = platform::createJournal(path);
  ASSERT_NE(journal, nullptr);
  ASSERT_TRUE(platform::appendJournal(journal, first.data(), first.size()));
  ASSERT_TRUE(platform::syncJournal(journal));
  platform::closeJournal(journal);

  std::string content;
  ASSERT_TRUE(platform::readJournal(path, &content));
  EXPECT_EQ(content, first);

  // A second create of the same name fails and leaves the file alone.
  EXPECT_EQ(platform::createJournal(path), nullptr);
  ASSERT_TRUE(platform::readJournal(path, &content));
  EXPECT_EQ(content, first);

  // Opened again, it grows at its end.
  journal = platform::openJournal(path);
  ASSERT_NE(journal, nullptr);
  // 70000 bytes is more than 65536, so one append larger than 64 KiB must land whole; the
  // zero-length append after it must succeed and add nothing.
  const std::string second(70000, 'r');
  ASSERT_TRUE(platform::appendJournal(journal, second.data(), second.size()));
  ASSERT_TRUE(platform::appendJournal(journal, "", 0));
  ASSERT_TRUE(platform::syncJournal(journal));
  platform::closeJournal(journal);
  ASSERT_TRUE(platform::readJournal(path, &content));
  EXPECT_EQ(content, first + second);

  // Once the file is removed, reading it, removing it again and opening it all fail, so
  // openJournal does not create a missing file.
  EXPECT_TRUE(platform::removeJournal(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(platform::readJournal(path, &content));
  EXPECT_FALSE(platform::removeJournal(path));
  EXPECT_EQ(platform::openJournal(path), nullptr);
}

TEST(Journal, OnlyItsOwnerMayReadIt) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps the user's folders private by their access lists";
#else
  ScratchFolder scratch;
  const std::string path = (scratch.path / "sdb.journal").string();
  platform::JournalFile* journal = platform::createJournal(path);
  ASSERT_NE(journal, nullptr);
  platform::closeJournal(journal);
  // Masking with perms::all drops the set-id and sticky bits, so the file must be exactly 0600,
  // whatever the umask.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(Journal, NoneInAFolderThatIsMissing) {
  ScratchFolder scratch;
  // createJournal does not make a missing parent folder, and a null handle must be refused by
  // append and sync and accepted by close without a crash.
  EXPECT_EQ(platform::createJournal((scratch.path / "missing" / "x.journal").string()), nullptr);
  EXPECT_EQ(platform::openJournal((scratch.path / "missing.journal").string()), nullptr);
  EXPECT_FALSE(platform::appendJournal(nullptr, "x", 1));
  EXPECT_FALSE(platform::syncJournal(nullptr));
  platform::closeJournal(nullptr);
}

TEST(StateFolder, IsMadeWhereTheUserKeepsState) {
  ScratchFolder scratch;
#ifdef _WIN32
  const char* variable = "LOCALAPPDATA";
  const fs::path expected = scratch.path / "Korvel";
#else
  const char* variable = "XDG_STATE_HOME";
  const fs::path expected = scratch.path / "korvel";
#endif
  // The old value is put back right after the probe and before any assertion, so a failing ASSERT
  // cannot leave the variable changed for later tests.
  const char* before = std::getenv(variable);
  const std::string saved = before ? before : "";
  setVariable(variable, scratch.path.string());
  const std::string folder = platform::probeStateFolder().path;
  setVariable(variable, saved);
  ASSERT_FALSE(folder.empty());
  // equivalent compares the files themselves, not the spelling of the paths, and throws if the
  // folder is missing.
  EXPECT_TRUE(fs::equivalent(folder, expected));
  EXPECT_TRUE(fs::is_directory(expected));
#ifndef _WIN32
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

#ifndef _WIN32
// Without an absolute XDG_STATE_HOME: ~/.local/state/korvel, its missing
// folders made on the way; without a home either: none.
TEST(StateFolder, FallsBackToTheHomeFolder) {
  ScratchFolder scratch;
  const char* home = std::getenv("HOME");
  const char* state = std::getenv("XDG_STATE_HOME");
  // Both variables are restored before the checks; a relative XDG_STATE_HOME must be ignored, and
  // the check that "relative" does not exist shows that nothing was made under the working folder.
  const std::string savedHome = home ? home : "", savedState = state ? state : "";

  setVariable("HOME", scratch.path.string());
  setVariable("XDG_STATE_HOME", "relative/state");
  const std::string fromHome = platform::probeStateFolder().path;
  setVariable("HOME", "");
  setVariable("XDG_STATE_HOME", "");
  const platform::JournalFolder fromNothing = platform::probeStateFolder();
  setVariable("HOME", savedHome);
  setVariable("XDG_STATE_HOME", savedState);

  EXPECT_TRUE(fs::equivalent(fromHome, scratch.path / ".local" / "state" / "korvel"));
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_EQ(fromNothing.path, "");
  EXPECT_EQ(fromNothing.wanted, "");
}

// A folder that cannot be made is named, and said to be read-only only
// where the folder it goes in is: a file in the way is not.
TEST(StateFolder, NamesTheFolderThatCannotBeMade) {
  ScratchFolder scratch;
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string savedState = state ? state : "";
  const fs::path file = scratch.path / "a-file";
  std::ofstream(file) << "x";
  const fs::path locked = scratch.path / "locked";
  fs::create_directory(locked);
  // Read and execute only: entries inside the folder can be listed, but none can be created.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

  setVariable("XDG_STATE_HOME", file.string());
  const platform::JournalFolder blocked = platform::probeStateFolder();
  setVariable("XDG_STATE_HOME", (locked / "deeper").string());
  const platform::JournalFolder underLocked = platform::probeStateFolder();
  setVariable("XDG_STATE_HOME", savedState);

  EXPECT_EQ(blocked.path, "");
  EXPECT_EQ(blocked.wanted, (file / "korvel").string());
  EXPECT_FALSE(blocked.readOnly);
  // Root writes into a folder whatever its modes say: seen by trying.
  const bool lockedForUs = !std::ofstream(locked / "trying").is_open();
  // Write permission is given back before the early return, so ScratchFolder can remove whatever
  // was created inside the folder.
  fs::permissions(locked, fs::perms::owner_all);
  if (!lockedForUs) return;
  EXPECT_EQ(underLocked.path, "");
  EXPECT_EQ(underLocked.wanted, (locked / "deeper" / "korvel").string());
  EXPECT_TRUE(underLocked.readOnly);
}
#endif

TEST(RawBuffer, IsAlignedAndZeroed) {
  // Sizes below a sector, at a sector, at a page, one byte past a page and at 1 MiB; 4097 checks
  // that any rounding up still covers the last byte.
  for (std::size_t bytes : {std::size_t{1}, std::size_t{512}, std::size_t{4096}, std::size_t{4097},
                            std::size_t{1} << 20}) {
    auto* buffer = static_cast<unsigned char*>(platform::allocateRawBuffer(bytes));
    ASSERT_NE(buffer, nullptr) << bytes;
    // The buffer's address must be a multiple of 4096, whatever size was asked for.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 4096, 0u) << bytes;
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(buffer[i], 0) << bytes << " at " << i;
    buffer[bytes - 1] = 0xA5;  // the whole size is ours (AddressSanitizer watches)
    platform::freeRawBuffer(buffer);
  }
  // Freeing null must be accepted without a crash.
  platform::freeRawBuffer(nullptr);
}

}  // namespace
