// Journal files: appended to, and on their medium (FlushFileBuffers) before
// the probe writes to the disk the bytes they keep. They live in the
// user's local application data, which only the user may read.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/raw_device.h"
#include "platform/windows/whole_file.h"

namespace platform {

// Owns one handle opened for appending; it is made only by journalOn and freed only by
// closeJournal, which closes the handle before deleting the struct.
struct JournalFile {
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

// A failed open reaches callers as nullptr, never as a struct holding INVALID_HANDLE_VALUE.
JournalFile* journalOn(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto* journal = new JournalFile;
  journal->file = file;
  return journal;
}

// Others may read the journal while it is open but not write to it or delete it; CREATE_NEW fails
// if the file already exists, and OPEN_EXISTING fails if it does not.
HANDLE openForAppending(const std::string& path, DWORD disposition) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
  return CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The place is worked out and created here only when stateFolder gives nothing, so readOnly is set
// only when that creation is refused for access or write protection; an empty path with readOnly
// false means some other failure.
JournalFolder probeStateFolder() {
  JournalFolder found;
  found.path = stateFolder();
  if (!found.path.empty()) return found;
  found.wanted = stateFolderPlace();
  if (found.wanted.empty()) return found;
  // Asked once more for the reason: a folder it goes in that is read-only
  // or not the user's to write.
  if (CreateDirectoryA(found.wanted.c_str(), nullptr)) {
    found.path = found.wanted;
    return found;
  }
  const DWORD error = GetLastError();
  found.readOnly = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
  return found;
}

JournalFile* createJournal(const std::string& path) { return journalOn(openForAppending(path, CREATE_NEW)); }

JournalFile* openJournal(const std::string& path) { return journalOn(openForAppending(path, OPEN_EXISTING)); }

bool appendJournal(JournalFile* journal, const void* bytes, std::size_t length) {
  if (!journal) return false;
  std::size_t done = 0;
  while (done < length) {
    // Each piece is capped at 1 GiB so its length fits the DWORD that WriteFile takes, and the
    // loop goes on from wherever a partial write stopped; a write of zero bytes counts as failure,
    // so the loop cannot spin.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length - done, std::size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(journal->file, static_cast<const char*>(bytes) + done, piece, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

bool syncJournal(JournalFile* journal) { return journal && FlushFileBuffers(journal->file); }

void closeJournal(JournalFile* journal) {
  if (!journal) return;
  CloseHandle(journal->file);
  delete journal;
}

bool readJournal(const std::string& path, std::string* content) {
  // FILE_SHARE_WRITE is needed because a journal handle that is still open holds append access;
  // SIZE_MAX puts no cap on the size read.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool whole = windows_layer::readWholeFile(file, SIZE_MAX, content);
  CloseHandle(file);
  return whole;
}

bool removeJournal(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

FolderRoom journalFolderRoom(const std::string& folder) {
  FolderRoom room;
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) room.freeBytes = available.QuadPart;
  DWORD flags = 0;
  // The root comes only from a path that starts with a letter and a colon, so C:\Users\x gives
  // C:\; any other form skips the read-only check and leaves readOnly false.
  const std::string root = folder.size() >= 3 && folder[1] == ':' ? folder.substr(0, 3) : std::string();
  if (!root.empty() && GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_READ_ONLY_VOLUME)) {
    room.readOnly = true;
  }
  return room;
}

std::vector<std::string> journalsIn(const std::string& folder) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\probe-*.journal").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return paths;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.push_back(folder + "\\" + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Sorted by name, so callers see the journals in a fixed order whatever order the search
  // returns.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace platform
