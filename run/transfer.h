// The double-buffering machinery shared by the main thread and the two
// transfer workers: two 1 MiB buffers, the selector between them, what the
// workers report per buffer, a request event per worker and a completion
// event per buffer. The entry owns one Transfer for the whole run;
// destroying it stops and joins the workers, then frees the buffers and
// events.
//
// Requests are counted, so the main thread may ask for a second read
// while the first is still running: the reader then starts it the moment
// the first ends, and the drive never waits for the main thread to wake
// up and ask. Each buffer has its own completion event, and never more
// than one transfer outstanding, so no completion can be lost in another.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>

#include "platform/platform.h"

// A transfer buffer that frees itself.
struct TransferBufferFree {
  void operator()(std::uint8_t* buffer) const { platform::freeTransferBuffer(buffer); }
};
using TransferBuffer = std::unique_ptr<std::uint8_t[], TransferBufferFree>;
inline TransferBuffer allocateBlockBuffer() {
  return TransferBuffer(static_cast<std::uint8_t*>(platform::allocateTransferBuffer()));
}

// One buffer and what the last transfer of it did.
struct TransferSlot {
  TransferBuffer buffer;
  platform::Event* done = nullptr;  // signalled when a transfer of it ends
  std::uint32_t bytes = 0;  // bytes moved
  bool ok = false;          // success
  bool full = false;        // a write refused: the volume is full
  bool refused = false;     // a write the drive refused (an I/O error, a read-only volume)
};

class Transfer {
 public:
  // Allocates both buffers and creates the events; ready() tells whether
  // all of them could be had.
  Transfer();
  // Stops and joins the workers, closes the file in fileSlot.
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool ready() const { return ready_; }

  // Starts the reader, then the writer. False when either could not be
  // started: the run cannot move a block then.
  bool startWorkers();

  // The open data file; the workers read it at the moment of each transfer.
  platform::FileHandle fileSlot = platform::kNoFile;
  // Non-zero selects slot[0], 0 selects slot[1]. Never reset between passes.
  std::uint32_t bufferSelect = 1;
  TransferSlot slot[2];
  platform::Event* readRequest = nullptr;
  platform::Event* writeRequest = nullptr;
  // Transfers asked for since the start; each worker counts those it began.
  std::atomic<std::uint32_t> readsRequested{0};
  std::atomic<std::uint32_t> writesRequested{0};

  // Set before the requests that wake the workers to end.
  std::atomic<bool> stopping{false};

 private:
  bool ready_ = false;
  platform::Thread* workers_[2] = {nullptr, nullptr};
};

// The slot bufferSelect names, and the other one.
inline TransferSlot& selectedSlot(Transfer& transfer) { return transfer.slot[transfer.bufferSelect != 0 ? 0 : 1]; }
inline TransferSlot& unselectedSlot(Transfer& transfer) { return transfer.slot[transfer.bufferSelect != 0 ? 1 : 0]; }

// Asks the reader (writer) for one more transfer of the selected buffer,
// after those already asked for.
void requestRead(Transfer* transfer);
void requestWrite(Transfer* transfer);

// Before a pass: no completion left pending from an earlier one.
void resetCompletions(Transfer* transfer);

inline void closeSlotFile(Transfer* transfer) {
  if (transfer->fileSlot != platform::kNoFile) platform::closeFile(transfer->fileSlot);
  transfer->fileSlot = platform::kNoFile;
}
