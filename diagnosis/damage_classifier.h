// Names the damage in blocks that failed the comparison. Runs only for
// damaged blocks, on the main thread, while the reader fetches the next
// block; its cost on a block is about one block's generation at most, and
// far less on blocks of zeros or of data from another place, where it
// mostly jumps the generator instead of running it.
#pragma once

#include <cstdint>
#include <memory>

#include "diagnosis/damage_class.h"
#include "stream/pattern.h"
#include "stream/pattern_matrix.h"
#include "stream/stream_index.h"

struct DamageClassifier {
  std::uint64_t dataSetWords = 0;
  StreamIndex index;  // built at the first page that needs a full search
  bool indexBuilt = false;
  std::unique_ptr<ByteJumpTable> pageJump;  // 1024 words: page to page
  std::unique_ptr<ByteJumpTable> tailJump;  // 1020 words: a page's head to its tail
  // The last distance found between a page and the place its data belongs
  // (source minus page, in words); the next damaged page is tried at the
  // same distance first, as a wrapping drive keeps it over long runs.
  bool haveDistance = false;
  std::int64_t distanceWords = 0;
  std::unique_ptr<ByteJumpTable> distanceJump;
  std::unique_ptr<std::uint8_t[]> expected;  // one block, for counting bits
  std::uint64_t fullSearches = 0;
};

// dataSetWords: the length of the set being verified, in 32-bit words.
void beginClassifier(DamageClassifier* classifier, std::uint64_t dataSetWords);

// blockIndex counts blocks from 0 over the data set; blockStart is the
// generator's state before the block's first word; block is what was read.
BlockDamage classifyDamagedBlock(DamageClassifier* classifier, std::uint64_t blockIndex,
                                 const PatternGenerator& blockStart, const std::uint8_t* block);
