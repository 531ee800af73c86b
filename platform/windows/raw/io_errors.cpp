/*
 * Maps the system error number of a failed raw-disk transfer to an IoFailure outcome by one
 * switch, keeping no state.
 */
#include "platform/windows/raw/io_errors.h"

namespace platform::windows_layer {

IoFailure classifyIoError(std::uint32_t error) {
  using namespace win32_error;
  switch (error) {
    case deviceNotConnected:
    case deviceRemoved:
    case devNotExist:
    case notReady:
    case noMediaInDrive:
    case mediaChanged:
    case fileNotFound:
    case semTimeout:
    case timeout:
    case badUnit: return IoFailure::gone;
    case ioDevice:
    case crc:
    case seek:
    case sectorNotFound:
    case writeFault:
    case readFault:
    case genFailure:
    case diskOperationFailed: return IoFailure::checkAgain;
    // Any number not listed, write protection among them, fails only this one transfer.
    default: return IoFailure::failed;
  }
}

}  // namespace platform::windows_layer
