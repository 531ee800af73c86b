#include "run/transfer.h"

#include "run/pass_files.h"

namespace {

void invertSelection(std::uint32_t* bufferSelect) { *bufferSelect = *bufferSelect != 0 ? 0 : 1; }

// Reads one block into the selected buffer per request. The reader itself
// moves the selection on, so the main thread can request the next read into
// the other buffer before it checks the block just read.
void readerWorker(void* argument) {
  Transfer* transfer = static_cast<Transfer*>(argument);
  // The events never change after start-up.
  platform::Event* request = transfer->readRequest;
  platform::Event* done = transfer->transferDone;
  TransferRecord* record = &transfer->record;
  for (;;) {
    platform::waitEvent(request);
    if (transfer->bufferSelect != 0) {
      platform::TransferOutcome outcome = platform::readBlock(*record->fileSlot, record->bufferA);
      record->bytesA = outcome.bytes;
      record->okA = outcome.ok;
      record->fullA = false;
    } else {
      platform::TransferOutcome outcome = platform::readBlock(*record->fileSlot, record->bufferB);
      record->bytesB = outcome.bytes;
      record->okB = outcome.ok;
      record->fullB = false;
    }
    invertSelection(&transfer->bufferSelect);
    platform::signalEvent(done);
  }
}

// Writes the selected buffer per request. The writer leaves the selection
// alone: the main thread inverts it once it has taken the write's result.
void writerWorker(void* argument) {
  Transfer* transfer = static_cast<Transfer*>(argument);
  platform::Event* request = transfer->writeRequest;
  platform::Event* done = transfer->transferDone;
  TransferRecord* record = &transfer->record;
  for (;;) {
    platform::waitEvent(request);
    if (transfer->bufferSelect != 0) {
      platform::TransferOutcome outcome = platform::writeBlock(*record->fileSlot, record->bufferA);
      record->bytesA = outcome.bytes;
      record->okA = outcome.ok;
      record->fullA = outcome.volumeFull;
    } else {
      platform::TransferOutcome outcome = platform::writeBlock(*record->fileSlot, record->bufferB);
      record->bytesB = outcome.bytes;
      record->okB = outcome.ok;
      record->fullB = outcome.volumeFull;
    }
    platform::signalEvent(done);
  }
}

void closeEventIfCreated(platform::Event* event) {
  if (event != nullptr) platform::closeEvent(event);
}

void freeBufferSlot(std::uint8_t** buffer) {
  if (*buffer != nullptr) platform::freeTransferBuffer(*buffer);
  *buffer = nullptr;
}

}  // namespace

bool createTransfer(Transfer* transfer) {
  transfer->fileSlot = platform::kNoFile;
  transfer->record = TransferRecord{};
  transfer->record.fileSlot = &transfer->fileSlot;
  transfer->record.bufferA = static_cast<std::uint8_t*>(platform::allocateTransferBuffer());
  transfer->record.bufferB = static_cast<std::uint8_t*>(platform::allocateTransferBuffer());
  transfer->readRequest = platform::createEvent();
  transfer->writeRequest = platform::createEvent();
  transfer->transferDone = platform::createEvent();
  bool complete = transfer->record.bufferA != nullptr && transfer->record.bufferB != nullptr &&
                  transfer->readRequest != nullptr && transfer->writeRequest != nullptr &&
                  transfer->transferDone != nullptr;
  if (!complete) releaseTransfer(transfer);
  return complete;
}

void releaseTransfer(Transfer* transfer) {
  closeSlotFile(transfer);
  freeBufferSlot(&transfer->record.bufferA);
  freeBufferSlot(&transfer->record.bufferB);
  // The event fields keep their values: a worker that has only just started
  // may still be reading them, and it stays blocked on its request anyway.
  closeEventIfCreated(transfer->readRequest);
  closeEventIfCreated(transfer->writeRequest);
  closeEventIfCreated(transfer->transferDone);
}

bool startWorkers(Transfer* transfer) {
  // A reader that did start stays blocked on its request for good.
  return platform::startThread(readerWorker, transfer) && platform::startThread(writerWorker, transfer);
}
