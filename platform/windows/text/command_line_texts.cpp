// Windows names drives by letter. Arguments and paths come from the system
// in the ANSI code page; a console may show another one (the OEM code page
// of a Western system), so for a console they are put into its code page,
// the way the system's own commands show them there.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

bool isConsole(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::string recoded(const std::string& text, UINT from, UINT to) {
  const int wideCount = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wideCount <= 0) return text;
  std::wstring wide(static_cast<std::size_t>(wideCount), L'\0');
  MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideCount);
  const int count = WideCharToMultiByte(to, 0, wide.data(), wideCount, nullptr, 0, "?", nullptr);
  if (count <= 0) return text;
  std::string converted(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wideCount, converted.data(), count, "?", nullptr);
  return converted;
}

}  // namespace

DriveNaming driveNaming() { return DriveNaming::DriveLetters; }

std::string consoleText(std::FILE* stream, const std::string& systemText) {
  if (systemText.empty() || !isConsole(stream)) return systemText;
  const UINT console = GetConsoleOutputCP();
  const UINT ansi = GetACP();
  if (console == 0 || console == ansi) return systemText;
  return recoded(systemText, ansi, console);
}

}  // namespace platform
