// What a damaged block holds instead of its data, told from its content.
//
//   zeros, ones  the block reads back as all 0x00 or all 0xFF: the drive
//                dropped the write (or never had the place);
//   aliased      its 4 KiB pages hold stream data that belongs to another
//                place of the data set: the drive maps two addresses onto
//                one cell, so a later write covered this one;
//   bitErrors    the expected data with at most kBitErrorLimit bits
//                flipped: worn cells or a bad link rather than a fake;
//   other        anything else;
//   missing      no block at all: the data file that should hold it is
//                shorter than the set requires, or gone.
#pragma once

#include <cstdint>

#include "platform/block_size.h"

enum class DamageClass : std::uint8_t { zeros, ones, aliased, bitErrors, other, missing };

// Up to this many flipped bits in a 1 MiB block count as bit errors. A page
// of foreign data, even one of zeros, differs in about 16,000 bits, so the
// two cannot be confused; 512 leaves room for a burst of bad cells.
constexpr std::uint32_t kBitErrorLimit = 512;

constexpr std::uint32_t kPageBytes = 4096;
constexpr std::uint32_t kPageWords = kPageBytes / 4;
constexpr std::uint32_t kPagesPerBlock = kBlockBytes / kPageBytes;

// The name a report uses.
const char* damageClassName(DamageClass kind);

struct BlockDamage {
  DamageClass kind = DamageClass::other;
  std::uint32_t bits = 0;       // bitErrors: bits that differ
  std::uint32_t firstPage = 0;  // the block's first damaged page
  // aliased: where the data of the first aliased page belongs, as a byte
  // offset in the data set, and which page of this block that is.
  std::uint32_t aliasedPage = 0;
  std::uint64_t sourceByte = 0;
};
