// The verify pass's account of damage for reports: each damaged block is
// classified, joined to a range with its neighbours of the same class, and
// placed on the device (through the file system's map of the data files,
// where it gives one) to estimate the drive's real size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "diagnosis/damage_classifier.h"
#include "diagnosis/run_record.h"
#include "platform/platform.h"

// Beyond this many ranges the rest are counted in damagedMiB only.
constexpr std::size_t kMaxRanges = 65536;

struct DamageLog {
  PassRecord* pass = nullptr;
  DamageClassifier classifier;
  // Extents of file i at files[i - 1]; empty when a file has no map.
  std::vector<std::vector<platform::FileExtent>> files;
  bool haveMap = false;
  bool haveDamage = false;
  bool haveDropped = false;
  std::uint64_t droppedFrom = 0;  // the lowest position of a dropped write
  bool haveDistance = false;
  std::uint64_t minDistance = 0;  // the shortest distance to aliased data
  // The block (from 0) whose write the drive refused in this loop's fill:
  // the drive's cells end where the data before it ends.
  std::optional<std::uint32_t> refusedBlock;
};

void damageLogBegin(DamageLog* log, PassRecord* pass, const char* driveRoot, std::uint32_t fileCount,
                    std::uint32_t dataSetMiB);

// blockIndex counts from 0 over the data set.
void damageLogBlock(DamageLog* log, std::uint32_t blockIndex, const PatternGenerator& blockStart,
                    const std::uint8_t* block);

// Blocks [firstBlock, firstBlock + count) (from 0) are missing: one range
// of class missing.
void damageLogMissing(DamageLog* log, std::uint32_t firstBlock, std::uint32_t count);

// Fills in pass->estimate from what was logged; position is the MiB read.
void damageLogEnd(DamageLog* log, std::uint32_t position);

// The device position of a data-set byte, if the map has it.
bool deviceOffsetOf(const DamageLog& log, std::uint64_t dataSetByte, std::uint64_t* deviceOffset);
