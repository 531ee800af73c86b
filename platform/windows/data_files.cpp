// Data files: unbuffered transfers straight to and from the medium.
//
// FILE_FLAG_NO_BUFFERING needs every transfer's size and file position to be
// a multiple of the volume's sector size and the buffer aligned to it. Every
// transfer is 1 MiB, every file position a multiple of 1 MiB, and the
// buffers come from VirtualAlloc (page-aligned), which covers every sector
// size up to 4 KiB and beyond.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE asHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

struct OpenMode {
  DWORD access;
  DWORD disposition;
};

OpenMode openModeFor(FileAccess access) {
  switch (access) {
    case FileAccess::Fill:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS};
    case FileAccess::Size:
    // Reading is all a verify does: a write-protected drive (a card's lock
    // switch, a worn stick turned read-only) can still be verified.
    case FileAccess::Verify:
      break;
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

// Only a plain file on a disk is a data file. A link or junction in its
// place was opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and is refused
// rather than followed to somewhere else.
bool isPlainDiskFile(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return false;
  const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return (information.dwFileAttributes & refused) == 0;
}

bool isVolumeFull(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// The drive would not take the data: a medium that turned write-protected,
// or one that failed the transfer.
bool isDriveRefusal(DWORD error) {
  return error == ERROR_WRITE_PROTECT || error == ERROR_IO_DEVICE || error == ERROR_CRC ||
         error == ERROR_WRITE_FAULT || error == ERROR_SECTOR_NOT_FOUND || error == ERROR_DISK_CORRUPT ||
         error == ERROR_FILE_CORRUPT;
}

}  // namespace

FileHandle openDataFile(const char* name, FileAccess access, bool* refusedAsFull, bool* refusedByDrive) {
  if (refusedAsFull != nullptr) *refusedAsFull = false;
  if (refusedByDrive != nullptr) *refusedByDrive = false;
  if (name == nullptr) return kNoFile;
  const OpenMode mode = openModeFor(access);
  HANDLE file = CreateFileA(name, mode.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            mode.disposition, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (refusedAsFull != nullptr) *refusedAsFull = isVolumeFull(error);
    if (refusedByDrive != nullptr) *refusedByDrive = isDriveRefusal(error);
    return kNoFile;
  }
  if (!isPlainDiskFile(file)) {
    CloseHandle(file);
    return kNoFile;
  }
  return reinterpret_cast<FileHandle>(file);
}

void closeFile(FileHandle file) {
  if (file != kNoFile) CloseHandle(asHandle(file));
}

bool fileExists(const char* name) {
  return name != nullptr && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

std::uint32_t fileSizeLow(FileHandle file) {
  if (file == kNoFile) return 0;
  const DWORD low = GetFileSize(asHandle(file), nullptr);
  // INVALID_FILE_SIZE is also a valid low part; with no high part asked for
  // it stands for a failure only when an error is set, and either way the
  // low 32 bits are what the callers use.
  return static_cast<std::uint32_t>(low);
}

bool removeFile(const char* name) { return name != nullptr && std::remove(name) == 0; }

TransferOutcome readBlock(FileHandle file, void* buffer) {
  TransferOutcome outcome;
  if (file == kNoFile || buffer == nullptr) return outcome;
  DWORD moved = 0;
  outcome.ok = ReadFile(asHandle(file), buffer, static_cast<DWORD>(kTransferBytes), &moved, nullptr) != 0;
  outcome.bytes = moved;
  return outcome;
}

TransferOutcome writeBlock(FileHandle file, const void* buffer) {
  TransferOutcome outcome;
  if (file == kNoFile || buffer == nullptr) return outcome;
  DWORD moved = 0;
  outcome.ok = WriteFile(asHandle(file), buffer, static_cast<DWORD>(kTransferBytes), &moved, nullptr) != 0;
  outcome.bytes = moved;
  if (outcome.ok && moved != kTransferBytes) outcome.ok = false;
  if (!outcome.ok) {
    const DWORD error = GetLastError();
    outcome.volumeFull = isVolumeFull(error);
    outcome.refusedByDrive = isDriveRefusal(error);
  }
  return outcome;
}

void* allocateTransferBuffer() {
  return VirtualAlloc(nullptr, kTransferBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void freeTransferBuffer(void* buffer) {
  if (buffer != nullptr) VirtualFree(buffer, 0, MEM_RELEASE);
}

MediumCheck prepareVolumeForVerify(const char*, const char*) {
  // Nothing to drop: the data files are read with FILE_FLAG_NO_BUFFERING,
  // which never serves a read from the system's file cache, nor takes a
  // write into it.
  MediumCheck check;
  check.fromMedium = true;
  return check;
}

MediumCheck prepareVolumeForSample(const char* driveRoot, const char* dataFile) {
  // Written and read past the file cache alike: the medium answers.
  return prepareVolumeForVerify(driveRoot, dataFile);
}

}  // namespace platform
