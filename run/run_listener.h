// Where the run lets others follow it: the report, the chart and the spot
// checks of a fill listen here. Every hook does nothing unless overridden,
// so a plain run passes quietListener() and none of that code runs. The
// hooks are called on the main thread, between transfers.
#pragma once

#include <cstdint>
#include <string>

#include "messages/message_ids.h"
#include "run/run_settings.h"
#include "stream/pattern.h"

// How a run ended, for those who keep a record of it.
enum class RunVerdict { stopped, pass, unstable, fail, error };

class RunListener {
 public:
  RunListener() = default;
  RunListener(const RunListener&) = default;
  RunListener& operator=(const RunListener&) = default;
  virtual ~RunListener() = default;

  // The workers run; the first loop is about to begin.
  virtual void runBegins(const RunSettings&) {}
  virtual void loopBegins() {}

  // Ticks are those the progress meter took.
  virtual void fillBegins(const char* /*driveRoot*/, std::uint32_t /*startTick*/) {}
  // After each block confirmed: the file it went to, the blocks confirmed
  // in the pass.
  virtual void fillBlockDone(std::uint32_t /*fileIndex*/, std::uint32_t /*position*/, std::uint32_t /*tick*/) {}
  // After a block is confirmed: true holds the next write back until
  // fillPaused has been called.
  virtual bool fillPauseWanted(std::uint32_t /*position*/) { return false; }
  // No write is outstanding: a file has all its blocks, or a pause was
  // wanted. The listener may check what is on the drive, reading into
  // scratch (one block's transfer buffer, free until the fill goes on);
  // false ends the fill as a full drive does.
  virtual bool fillPaused(std::uint32_t /*fileIndex*/, std::uint32_t /*position*/, std::uint8_t* /*scratch*/) {
    return true;
  }
  // A write, or the creation of the next file, was refused for another
  // reason than a full drive. True when the listener takes it as the end
  // of what the drive can hold: the fill then ends as at a full drive and
  // the verify follows; false reports the failure and ends the run.
  virtual bool fillRefusalEndsFill() { return false; }
  // The fill ends at a block the drive refused (its index from 0 over the
  // data set), or that the listener took as refused: the verify counts it
  // as missing.
  virtual void fillRefused(std::uint32_t /*blockIndex*/) {}
  // shownPosition is the closing line's figure: it counts a write still in
  // flight at the free-space stop, which position leaves out.
  virtual void fillEnds(std::uint32_t /*position*/, std::uint32_t /*shownPosition*/, std::uint32_t /*endTick*/) {}

  virtual void verifyBegins(const char* /*driveRoot*/, std::uint32_t /*fileCount*/, std::uint32_t /*dataSetMiB*/,
                            std::uint32_t /*startTick*/) {}
  // A block that did not match: its index from 0 over the data set, the
  // generator's state before its first word, and what was read.
  virtual void blockDamaged(std::uint32_t /*blockIndex*/, const PatternGenerator& /*blockStart*/,
                            const std::uint8_t* /*block*/) {}
  virtual void verifyBlockDone(std::uint32_t /*fileIndex*/, std::uint32_t /*position*/, std::uint32_t /*tick*/) {}
  // Blocks [firstBlock, firstBlock + count) of the data set (from 0) are
  // missing from the drive: a file of the set ended short, or a run's fill
  // wrote them and the verify found no data there. They count as damaged.
  virtual void blocksMissing(std::uint32_t /*firstBlock*/, std::uint32_t /*count*/) {}
  virtual void verifyEnds(std::uint32_t /*position*/, std::uint32_t /*endTick*/) {}

  // Asked after each block of a fill or verify: true ends the pass where it
  // stands, its files left as they are and no fill record kept, and the
  // run with verdict stopped. One run of several in a process cannot end
  // the process at a stop request; it ends its own run instead.
  virtual bool stopWanted() { return false; }

  // A fill or verify pass is over, however it ended.
  virtual void passEnds() {}
  // A failure message that ends the run has been printed.
  virtual void runFailed(MessageId /*message*/, const char* /*fileName*/) {}
  virtual void runEnds(RunVerdict /*verdict*/) {}
  // The run ends before it begins, for the reason the user was shown.
  virtual void runRefused(const std::string& /*reason*/) {}
};

// The listener that does nothing.
RunListener& quietListener();

// Prints a failure message that ends the run, with the file it names, and
// tells the listener. Always false: a pass returns it.
bool endRunWith(RunListener& listener, MessageId message, const char* fileName);
