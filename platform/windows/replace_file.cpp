// Report files: written whole beside their final name and moved over it,
// so that a run cut short leaves the last complete report.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

bool replaceFile(const std::string& path, const std::string& content) {
  if (path.empty()) return false;
  const std::string temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < content.size()) {
    DWORD moved = 0;
    const DWORD piece = static_cast<DWORD>(content.size() - written > 0x10000000 ? 0x10000000 : content.size() - written);
    ok = WriteFile(file, content.data() + written, piece, &moved, nullptr) && moved > 0;
    written += moved;
  }
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(temporary.c_str());
  return false;
}

}  // namespace platform
