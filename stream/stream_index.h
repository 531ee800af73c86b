// Where in the data set a piece of stream data belongs.
//
// Four consecutive words of the stream are the generator's whole state
// (after producing words q..q+3 the state is exactly those four words), so
// any page of pattern data gives away its state. Its position is found by
// stepping that state forward until it meets one of a sparse set of states
// whose positions are known: the states at every `strideWords` words of the
// data set, made by jumping ahead rather than by generating the data set,
// and kept in a small hash table keyed on one word of each. At most 2^19
// points are kept (8 MiB of table), so a 2 TiB data set costs the same
// memory as a 3 GiB one and a lookup steps at most one stride.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/pattern.h"

struct StreamIndex {
  std::uint64_t dataSetWords = 0;
  std::uint64_t strideWords = 0;
  std::uint64_t pointCount = 0;
  // Open addressing: (w of the state << 32) | (point number + 1); 0 is empty.
  std::vector<std::uint64_t> slots;
  std::uint64_t slotMask = 0;
};

// Indexes the stream's first dataSetWords words (and one stride beyond, so
// that every position in the set lies at most one stride before a point).
void buildStreamIndex(StreamIndex* index, std::uint64_t dataSetWords);

// The position n (in words from the data set's start) with
// streamStateAt(n) == state, when n <= the indexed length; false when the
// state belongs to no position of the data set.
bool findStreamPosition(const StreamIndex& index, const PatternGenerator& state,
                        std::uint64_t* wordPosition);

std::uint64_t streamIndexBytes(const StreamIndex& index);
