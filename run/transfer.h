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
  // all of them could be had. The first transfer uses buffer firstBuffer
  // (0 or 1); the selection is never reset between passes after that.
  explicit Transfer(int firstBuffer = 0);
  // Stops and joins the workers, closes the open data file.
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool ready() const { return ready_; }

  // Starts the reader, then the writer. False when either could not be
  // started: the run cannot move a block then.
  [[nodiscard]] bool startWorkers();

  // The open data file, which the workers use at the moment of each
  // transfer: only changed while no transfer is outstanding. A file handed
  // over belongs to the Transfer, which closes it at the next closeFile().
  platform::FileHandle file() const { return file_; }
  void useFile(platform::FileHandle file);
  void closeFile();

  // The buffer the next transfer asked for uses, and the other one, which
  // the main thread fills or checks meanwhile.
  TransferSlot& selected() { return slot_[selected_]; }
  TransferSlot& other() { return slot_[selected_ ^ 1]; }
  int selectedIndex() const { return selected_; }
  TransferSlot& slot(int index) { return slot_[index]; }

  // Asks the reader (writer) for one more transfer of the selected buffer,
  // after those already asked for. The reader moves the selection on to
  // the other buffer as each read ends.
  void requestRead();
  void requestWrite();

  // Waits for the write asked for last and gives its buffer; the selection
  // moves on to the other buffer, which the main thread filled meanwhile.
  const TransferSlot& takeWrite();
  // Waits for the write asked for last and gives its buffer, the selection
  // left where it is: the pass writes nothing more.
  const TransferSlot& awaitLastWrite();

  // Before a pass: no completion left pending from an earlier one.
  void resetCompletions();

 private:
  // The workers' threads: one block per request, each from the next
  // request on.
  static void readerMain(void* transfer);
  static void writerMain(void* transfer);
  void runWorker(bool reading);

  platform::FileHandle file_ = platform::kNoFile;
  // Written by the main thread while no transfer is outstanding and by the
  // reader as a read ends; the completion events order the two.
  int selected_ = 0;
  TransferSlot slot_[2];
  platform::Event* readRequest_ = nullptr;
  platform::Event* writeRequest_ = nullptr;
  // Transfers asked for since the start; each worker counts those it began.
  std::atomic<std::uint32_t> readsRequested_{0};
  std::atomic<std::uint32_t> writesRequested_{0};
  // Set before the requests that wake the workers to end.
  std::atomic<bool> stopping_{false};
  bool ready_ = false;
  platform::Thread* workers_[2] = {nullptr, nullptr};
};
