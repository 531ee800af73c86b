// The double-buffering machinery shared by the main thread and the two
// transfer workers: two 1 MiB buffers, the selector between them, the
// record the workers report into, and three auto-reset events.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct TransferRecord {
  platform::FileHandle* fileSlot = nullptr;  // handle of the open data file
  std::uint8_t* bufferA = nullptr;
  std::uint8_t* bufferB = nullptr;
  std::uint32_t bytesA = 0;  // bytes moved by the last transfer of bufferA
  std::uint32_t bytesB = 0;
  bool okA = false;  // success of the last transfer of bufferA
  bool okB = false;
  bool fullA = false;  // the last write of bufferA was refused: volume full
  bool fullB = false;
};

struct Transfer {
  platform::FileHandle fileSlot = platform::kNoFile;
  TransferRecord record;
  // Non-zero selects bufferA, 0 bufferB. Never reset between passes.
  std::uint32_t bufferSelect = 1;
  platform::Event* readRequest = nullptr;
  platform::Event* writeRequest = nullptr;
  platform::Event* transferDone = nullptr;
};

// Start-up: allocates both buffers, creates the events, empties fileSlot.
// False when a buffer or an event cannot be had (nothing is left allocated).
bool createTransfer(Transfer* transfer);

// Closing: closes the file in fileSlot, frees the buffers, closes the events.
void releaseTransfer(Transfer* transfer);

// Starts ReaderWorker, then WriterWorker; they are never stopped. False
// when either could not be started: the run cannot move a block then.
bool startWorkers(Transfer* transfer);
