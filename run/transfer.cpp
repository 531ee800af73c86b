#include "run/transfer.h"

// One block per request, into or out of the buffer selected at that
// moment. The reader itself moves the selection on, so the main thread can
// request the next read into the other buffer before it checks the block
// just read; the writer leaves it alone: the main thread moves it on
// (takeWrite) once it has taken the write's result.
void Transfer::runWorker(bool reading) {
  platform::Event* request = reading ? readRequest_ : writeRequest_;
  const std::atomic<std::uint32_t>& requested = reading ? readsRequested_ : writesRequested_;
  // Both counters start at 0 with the Transfer, which starts its workers
  // once; a request may come before this thread has run at all.
  std::uint32_t begun = 0;
  for (;;) {
    // A request made while the previous transfer ran is taken at once,
    // without sleeping; two requests may have left one signal.
    while (begun == requested.load() && !stopping_.load()) platform::waitEvent(request);
    if (stopping_.load()) return;
    ++begun;
    TransferSlot& slot = selected();
    const platform::TransferOutcome outcome =
        reading ? platform::readBlock(file_, slot.buffer.get()) : platform::writeBlock(file_, slot.buffer.get());
    slot.bytes = outcome.bytes;
    slot.ok = outcome.ok;
    slot.full = !reading && outcome.volumeFull;
    slot.refused = !reading && outcome.refusedByDrive;
    if (reading) selected_ ^= 1;
    platform::signalEvent(slot.done);
  }
}

void Transfer::readerMain(void* transfer) { static_cast<Transfer*>(transfer)->runWorker(true); }
void Transfer::writerMain(void* transfer) { static_cast<Transfer*>(transfer)->runWorker(false); }

Transfer::Transfer(int firstBuffer) : selected_(firstBuffer != 0 ? 1 : 0) {
  for (TransferSlot& each : slot_) {
    each.buffer = allocateBlockBuffer();
    each.done = platform::createEvent();
  }
  readRequest_ = platform::createEvent();
  writeRequest_ = platform::createEvent();
  ready_ = slot_[0].buffer && slot_[1].buffer && slot_[0].done != nullptr && slot_[1].done != nullptr &&
           readRequest_ != nullptr && writeRequest_ != nullptr;
}

Transfer::~Transfer() {
  // Every pass waits for its last transfer, so the workers are idle on
  // their requests here.
  stopping_.store(true);
  if (workers_[0] != nullptr) {
    platform::signalEvent(readRequest_);
    platform::joinThread(workers_[0]);
  }
  if (workers_[1] != nullptr) {
    platform::signalEvent(writeRequest_);
    platform::joinThread(workers_[1]);
  }
  closeFile();
  if (readRequest_ != nullptr) platform::closeEvent(readRequest_);
  if (writeRequest_ != nullptr) platform::closeEvent(writeRequest_);
  for (TransferSlot& each : slot_)
    if (each.done != nullptr) platform::closeEvent(each.done);
}

void Transfer::useFile(platform::FileHandle file) {
  closeFile();
  file_ = file;
}

void Transfer::closeFile() {
  if (file_ != platform::kNoFile) platform::closeFile(file_);
  file_ = platform::kNoFile;
}

void Transfer::requestRead() {
  readsRequested_.fetch_add(1);
  platform::signalEvent(readRequest_);
}

void Transfer::requestWrite() {
  writesRequested_.fetch_add(1);
  platform::signalEvent(writeRequest_);
}

const TransferSlot& Transfer::takeWrite() {
  const TransferSlot& written = awaitLastWrite();
  selected_ ^= 1;
  return written;
}

const TransferSlot& Transfer::awaitLastWrite() {
  TransferSlot& written = selected();
  platform::waitEvent(written.done);
  return written;
}

void Transfer::resetCompletions() {
  for (TransferSlot& each : slot_) platform::resetEvent(each.done);
}

bool Transfer::startWorkers() {
  if (!ready_) return false;
  if (workers_[0] == nullptr) workers_[0] = platform::startThread(readerMain, this);
  if (workers_[0] == nullptr) return false;
  if (workers_[1] == nullptr) workers_[1] = platform::startThread(writerMain, this);
  return workers_[1] != nullptr;
}
