// The user's state folder and the small files the program keeps in it; the
// identity of a drive's file system.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/whole_file.h"

namespace platform {
namespace {

// The path of a state file; empty when there is no state folder or the
// name would lead out of it.
std::string statePath(const std::string& name) {
  // Rejects a name that holds a separator or a drive colon, and the two dot names, so names such
  // as ..\x or C:x cannot reach outside the folder.
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") return "";
  const std::string folder = stateFolder();
  return folder.empty() ? std::string() : folder + "\\" + name;
}

}  // namespace

std::string stateFolderPlace() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (!local || !*local) return "";
  std::string folder = local;
  // A value that already ends in a separator gets no second one.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + "Korvel";
}

std::string stateFolder() {
  const std::string folder = stateFolderPlace();
  if (folder.empty()) return "";
  // Creation is tried on every call, and an existing folder is accepted; the attribute check below
  // then rejects a plain file that has the same name.
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return "";
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  return folder;
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* content) {
  if (path.empty()) return false;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Only a handle of type FILE_TYPE_DISK is read, so a path that opens a pipe or a character
  // device gives false without being read.
  const bool whole = GetFileType(file) == FILE_TYPE_DISK && windows_layer::readWholeFile(file, maxBytes, content);
  CloseHandle(file);
  return whole;
}

bool readStateFile(const std::string& name, std::size_t maxBytes, std::string* content) {
  return readRegularFile(statePath(name), maxBytes, content);
}

OutputWrite writeStateFile(const std::string& name, const std::string& content) {
  const std::string path = statePath(name);
  // This one reason covers both a missing state folder and a rejected name, since statePath
  // returns empty for each.
  if (path.empty()) return OutputWrite{false, "no state folder"};
  return writeOutputFile(path, content);
}

bool removeStateFile(const std::string& name) {
  const std::string path = statePath(name);
  if (path.empty()) return false;
  if (DeleteFileA(path.c_str())) return true;
  const DWORD error = GetLastError();
  // A file that is already absent counts as removed, so removal can be repeated safely.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::vector<std::string> stateFileNames() {
  std::vector<std::string> names;
  const std::string folder = stateFolder();
  if (folder.empty()) return names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    // Only plain files are listed, in the order the search returns them, not sorted.
    if (name != "." && name != ".." && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// The volume serial a format writes, as the system's own tools show it.
std::string fileSystemKey(const char* driveRoot) {
  if (!driveRoot || !driveRoot[0] || driveRoot[1] != ':') return "";
  const std::string root = std::string(driveRoot, 2) + "\\";
  DWORD serial = 0;
  if (!GetVolumeInformationA(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return "";
  char text[16];
  // The 32-bit serial prints as two four-digit hex halves, so 0x1A2B3C4D gives 1A2B-3C4D.
  std::snprintf(text, sizeof text, "%04lX-%04lX", static_cast<unsigned long>(serial >> 16),
                static_cast<unsigned long>(serial & 0xFFFF));
  return text;
}

}  // namespace platform
