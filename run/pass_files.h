// The open data file of a pass, kept in the transfer's fileSlot where the
// workers read it at each transfer.
#pragma once

#include "run/transfer.h"

inline void closeSlotFile(Transfer* transfer) {
  if (transfer->fileSlot != platform::kNoFile) platform::closeFile(transfer->fileSlot);
  transfer->fileSlot = platform::kNoFile;
}

inline std::uint8_t* selectedBuffer(const Transfer& transfer) {
  return transfer.bufferSelect != 0 ? transfer.record.bufferA : transfer.record.bufferB;
}

inline std::uint8_t* unselectedBuffer(const Transfer& transfer) {
  return transfer.bufferSelect != 0 ? transfer.record.bufferB : transfer.record.bufferA;
}
