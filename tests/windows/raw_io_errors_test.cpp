// The errors of a transfer to the raw disk on Windows: a failing sector or
// a device error is asked again, never taken for a disk that is gone at
// once; an unplugged disk is gone; anything else fails the one transfer.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/windows/raw/io_errors.h"

namespace {

using platform::windows_layer::classifyIoError;
using platform::windows_layer::IoFailure;
namespace e = platform::windows_layer::win32_error;

TEST(RawIoErrors, DeviceErrorsAreAskedAgainAndAbsenceIsGone) {
  const struct {
    std::uint32_t error;
    IoFailure expected;
  } rows[] = {
      {e::ioDevice, IoFailure::checkAgain},       {e::crc, IoFailure::checkAgain},
      {e::sectorNotFound, IoFailure::checkAgain}, {e::seek, IoFailure::checkAgain},
      {e::readFault, IoFailure::checkAgain},      {e::writeFault, IoFailure::checkAgain},
      {e::genFailure, IoFailure::checkAgain},     {e::diskOperationFailed, IoFailure::checkAgain},
      {e::deviceNotConnected, IoFailure::gone},   {e::deviceRemoved, IoFailure::gone},
      {e::devNotExist, IoFailure::gone},          {e::notReady, IoFailure::gone},
      {e::noMediaInDrive, IoFailure::gone},       {e::mediaChanged, IoFailure::gone},
      {e::fileNotFound, IoFailure::gone},         {e::badUnit, IoFailure::gone},
      {e::writeProtect, IoFailure::failed},       {87 /* invalid parameter */, IoFailure::failed},
      {0, IoFailure::failed},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(classifyIoError(row.error), row.expected) << row.error;
  }
}

}  // namespace
