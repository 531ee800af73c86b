// What the system's error of a failed transfer to the raw disk says about
// the disk, from the error number alone. Free of system headers, so that
// the table is tested in every build; raw_device.cpp checks the numbers
// against the system's own names.
#pragma once

#include <cstdint>

namespace platform::windows_layer {

enum class IoFailure {
  gone,        // the disk is not there any more (unplugged, no medium)
  checkAgain,  // a device error: gone only if the disk no longer answers at all
  failed,      // this transfer failed; the disk still answers
};

// The error numbers the table names, as the system defines them.
namespace win32_error {
constexpr std::uint32_t fileNotFound = 2;
constexpr std::uint32_t writeProtect = 19;
constexpr std::uint32_t badUnit = 20;
constexpr std::uint32_t notReady = 21;
constexpr std::uint32_t crc = 23;
constexpr std::uint32_t seek = 25;
constexpr std::uint32_t sectorNotFound = 27;
constexpr std::uint32_t writeFault = 29;
constexpr std::uint32_t readFault = 30;
constexpr std::uint32_t genFailure = 31;
constexpr std::uint32_t devNotExist = 55;
constexpr std::uint32_t semTimeout = 121;
constexpr std::uint32_t mediaChanged = 1110;
constexpr std::uint32_t noMediaInDrive = 1112;
constexpr std::uint32_t ioDevice = 1117;
constexpr std::uint32_t diskOperationFailed = 1127;
constexpr std::uint32_t deviceNotConnected = 1167;
constexpr std::uint32_t timeout = 1460;
constexpr std::uint32_t deviceRemoved = 1617;
}  // namespace win32_error

// A failing sector (a CRC error, a sector not found, a device I/O error)
// is a fact about the disk's content, not its absence: as on Linux after
// EIO, the disk is asked again before it is taken for gone.
IoFailure classifyIoError(std::uint32_t error);

}  // namespace platform::windows_layer
