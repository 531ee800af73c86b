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
  const std::atomic<std::uint32_t>& requested = reading ? transfer->readsRequested : transfer->writesRequested;
  // Both counters start at 0 with the Transfer, which starts its workers
  // once; a request may come before this thread has run at all.
  std::uint32_t begun = 0;
  for (;;) {
    // A request made while the previous transfer ran is taken at once,
    // without sleeping; two requests may have left one signal.
    while (begun == requested.load() && !transfer->stopping.load()) platform::waitEvent(request);
    if (transfer->stopping.load()) return;
    ++begun;
    TransferSlot& slot = selectedSlot(*transfer);
    const platform::TransferOutcome outcome = reading ? platform::readBlock(transfer->fileSlot, slot.buffer.get())
                                                      : platform::writeBlock(transfer->fileSlot, slot.buffer.get());
    slot.bytes = outcome.bytes;
    slot.ok = outcome.ok;
    slot.full = !reading && outcome.volumeFull;
    slot.refused = !reading && outcome.refusedByDrive;
    if (reading) transfer->bufferSelect = transfer->bufferSelect != 0 ? 0 : 1;
    platform::signalEvent(slot.done);
  }
}

void readerWorker(void* transfer) { runWorker(Worker{static_cast<Transfer*>(transfer), Direction::read}); }
void writerWorker(void* transfer) { runWorker(Worker{static_cast<Transfer*>(transfer), Direction::write}); }

}  // namespace

Transfer::Transfer() {
  slot[0].buffer = allocateBlockBuffer();
  slot[1].buffer = allocateBlockBuffer();
  slot[0].done = platform::createEvent();
  slot[1].done = platform::createEvent();
  readRequest = platform::createEvent();
  writeRequest = platform::createEvent();
  ready_ = slot[0].buffer && slot[1].buffer && slot[0].done != nullptr && slot[1].done != nullptr &&
           readRequest != nullptr && writeRequest != nullptr;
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
  for (TransferSlot& each : slot)
    if (each.done != nullptr) platform::closeEvent(each.done);
}

void requestRead(Transfer* transfer) {
  transfer->readsRequested.fetch_add(1);
  platform::signalEvent(transfer->readRequest);
}

void requestWrite(Transfer* transfer) {
  transfer->writesRequested.fetch_add(1);
  platform::signalEvent(transfer->writeRequest);
}

void resetCompletions(Transfer* transfer) {
  for (TransferSlot& each : transfer->slot) platform::resetEvent(each.done);
}

bool Transfer::startWorkers() {
  if (!ready_) return false;
  if (workers_[0] == nullptr) workers_[0] = platform::startThread(readerWorker, this);
  if (workers_[0] == nullptr) return false;
  if (workers_[1] == nullptr) workers_[1] = platform::startThread(writerWorker, this);
  return workers_[1] != nullptr;
}
