#include "run/transfer.h"

namespace {

enum class Direction { read, write };

struct Worker {
  Transfer* transfer;
  Direction direction;
};

// One block per request, into or out of the buffer selected at that
// moment. The reader itself moves the selection on, so the main thread can
// request the next read into the other buffer before it checks the block
// just read; the writer leaves it alone: the main thread inverts it once it
// has taken the write's result.
void runWorker(const Worker& worker) {
  Transfer* transfer = worker.transfer;
  const bool reading = worker.direction == Direction::read;
  platform::Event* request = reading ? transfer->readRequest : transfer->writeRequest;
  for (;;) {
    platform::waitEvent(request);
    if (transfer->stopping.load()) return;
    TransferSlot& slot = selectedSlot(*transfer);
    const platform::TransferOutcome outcome = reading ? platform::readBlock(transfer->fileSlot, slot.buffer.get())
                                                      : platform::writeBlock(transfer->fileSlot, slot.buffer.get());
    slot.bytes = outcome.bytes;
    slot.ok = outcome.ok;
    slot.full = !reading && outcome.volumeFull;
    if (reading) transfer->bufferSelect = transfer->bufferSelect != 0 ? 0 : 1;
    platform::signalEvent(transfer->transferDone);
  }
}

void readerWorker(void* transfer) { runWorker(Worker{static_cast<Transfer*>(transfer), Direction::read}); }
void writerWorker(void* transfer) { runWorker(Worker{static_cast<Transfer*>(transfer), Direction::write}); }

}  // namespace

Transfer::Transfer() {
  slot[0].buffer = allocateBlockBuffer();
  slot[1].buffer = allocateBlockBuffer();
  readRequest = platform::createEvent();
  writeRequest = platform::createEvent();
  transferDone = platform::createEvent();
  ready_ = slot[0].buffer && slot[1].buffer && readRequest != nullptr && writeRequest != nullptr &&
           transferDone != nullptr;
}

Transfer::~Transfer() {
  // Every pass waits for its last transfer, so the workers are idle on
  // their requests here.
  stopping.store(true);
  if (workers_[0] != nullptr) {
    platform::signalEvent(readRequest);
    platform::joinThread(workers_[0]);
  }
  if (workers_[1] != nullptr) {
    platform::signalEvent(writeRequest);
    platform::joinThread(workers_[1]);
  }
  closeSlotFile(this);
  if (readRequest != nullptr) platform::closeEvent(readRequest);
  if (writeRequest != nullptr) platform::closeEvent(writeRequest);
  if (transferDone != nullptr) platform::closeEvent(transferDone);
}

bool Transfer::startWorkers() {
  if (!ready_) return false;
  if (workers_[0] == nullptr) workers_[0] = platform::startThread(readerWorker, this);
  if (workers_[0] == nullptr) return false;
  if (workers_[1] == nullptr) workers_[1] = platform::startThread(writerWorker, this);
  return workers_[1] != nullptr;
}
