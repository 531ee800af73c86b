#include "diagnosis/damage_log.h"

#include <algorithm>

#include "run/data_set.h"
#include "platform/block_size.h"

namespace {

constexpr std::uint64_t kFileBytes = std::uint64_t{kBlocksPerFile} * kBlockBytes;

// The last extent of the byte's file that begins at or before it, and the
// byte's offset in its file; null when there is none.
const platform::FileExtent* extentFrom(const DamageLog& log, std::uint64_t dataSetByte, std::uint64_t* offset) {
  if (!log.haveMap) return nullptr;
  const std::uint64_t file = dataSetByte / kFileBytes;
  if (file >= log.files.size()) return nullptr;
  *offset = dataSetByte % kFileBytes;
  const std::vector<platform::FileExtent>& extents = log.files[file];
  auto after = std::upper_bound(extents.begin(), extents.end(), *offset,
                                [](std::uint64_t value, const platform::FileExtent& extent) {
                                  return value < extent.fileOffset;
                                });
  return after == extents.begin() ? nullptr : &*(after - 1);
}

// Where on the device a data-set byte lies: a device position when the map
// has it; in a part of a file the map leaves out (a tail whose write-back
// the drive refused has no place), as far on from where the mapped part
// before it lies; else its data-set position, which is the same up to
// where the data set starts on file systems that allocate in order.
std::uint64_t placeOf(const DamageLog& log, std::uint64_t dataSetByte) {
  std::uint64_t offset = 0;
  const platform::FileExtent* extent = extentFrom(log, dataSetByte, &offset);
  return extent ? extent->deviceOffset + (offset - extent->fileOffset) : dataSetByte;
}

std::uint64_t distanceBetween(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// Joins the range to the last one when it is of the same class and follows
// on; aliased ranges keep the first block's source, and bits add up.
void addRange(PassRecord* pass, const DamageRange& range) {
  if (!pass->ranges.empty()) {
    DamageRange& last = pass->ranges.back();
    if (last.kind == range.kind && last.last + 1 == range.first) {
      last.last = range.last;
      last.bits += range.bits;
      return;
    }
  }
  if (pass->ranges.size() >= kMaxRanges) {
    pass->rangesCut = true;
    return;
  }
  pass->ranges.push_back(range);
}

}  // namespace

bool deviceOffsetOf(const DamageLog& log, std::uint64_t dataSetByte, std::uint64_t* deviceOffset) {
  std::uint64_t offset = 0;
  const platform::FileExtent* extent = extentFrom(log, dataSetByte, &offset);
  if (!extent || offset >= extent->fileOffset + extent->length) return false;
  *deviceOffset = extent->deviceOffset + (offset - extent->fileOffset);
  return true;
}

void damageLogBegin(DamageLog* log, PassRecord* pass, const char* driveRoot, std::uint32_t fileCount,
                    std::uint32_t dataSetMiB) {
  log->pass = pass;
  beginClassifier(&log->classifier, std::uint64_t{dataSetMiB} * (kBlockBytes / 4));
  log->files.assign(fileCount, {});
  // One file without a map and positions in the set are all there is.
  log->haveMap = fileCount > 0;
  for (std::uint32_t i = 1; i <= fileCount && log->haveMap; ++i) {
    log->haveMap = platform::dataFileExtents(testFileName(driveRoot, i).text, &log->files[i - 1]);
  }
  if (!log->haveMap) log->files.clear();
  log->haveDamage = log->haveDropped = log->haveDistance = false;
}

void damageLogBlock(DamageLog* log, std::uint32_t blockIndex, const PatternGenerator& blockStart,
                    const std::uint8_t* block) {
  const BlockDamage damage = classifyDamagedBlock(&log->classifier, blockIndex, blockStart, block);
  PassRecord& pass = *log->pass;
  if (!log->haveDamage) {
    log->haveDamage = true;
    pass.estimate.goodMiB = blockIndex;
  }
  const std::uint64_t blockByte = std::uint64_t{blockIndex} * kBlockBytes;
  std::uint64_t distance = 0;
  if (damage.kind == DamageClass::zeros || damage.kind == DamageClass::ones) {
    const std::uint64_t at = placeOf(*log, blockByte + std::uint64_t{damage.firstPage} * kPageBytes);
    if (!log->haveDropped || at < log->droppedFrom) log->droppedFrom = at;
    log->haveDropped = true;
  } else if (damage.kind == DamageClass::aliased) {
    const std::uint64_t page = blockByte + std::uint64_t{damage.aliasedPage} * kPageBytes;
    distance = distanceBetween(placeOf(*log, page), placeOf(*log, damage.sourceByte));
    if (distance != 0 && (!log->haveDistance || distance < log->minDistance)) {
      log->minDistance = distance;
      log->haveDistance = true;
    }
  }

  DamageRange range;
  range.first = range.last = blockIndex + 1;  // as the "Error at" lines count
  range.kind = damage.kind;
  range.bits = damage.bits;
  if (damage.kind == DamageClass::aliased) {
    range.aliasedBlock = static_cast<std::uint32_t>(damage.sourceByte / kBlockBytes) + 1;
    range.distanceBytes = distance;
  }
  addRange(&pass, range);
}

void damageLogMissing(DamageLog* log, std::uint32_t firstBlock, std::uint32_t count) {
  if (count == 0) return;
  PassRecord& pass = *log->pass;
  if (!log->haveDamage) {
    log->haveDamage = true;
    pass.estimate.goodMiB = firstBlock;
  }
  DamageRange range;
  range.first = firstBlock + 1;
  range.last = firstBlock + count;
  range.kind = DamageClass::missing;
  addRange(&pass, range);
  // A refused write was dropped where the block before it ends.
  const std::optional<std::uint32_t> refused = log->refusedBlock;
  if (refused && *refused > 0 && *refused >= firstBlock && *refused - firstBlock < count) {
    const std::uint64_t at = placeOf(*log, std::uint64_t{*refused} * kBlockBytes - 1) + 1;
    if (!log->haveDropped || at < log->droppedFrom) log->droppedFrom = at;
    log->haveDropped = true;
  }
}

void damageLogEnd(DamageLog* log, std::uint32_t position) {
  DamageEstimate& estimate = log->pass->estimate;
  estimate.measured = true;
  estimate.fromDeviceMap = log->haveMap;
  if (!log->haveDamage) estimate.goodMiB = position;
  // Data found at another place tells the wrap distance exactly; dropped
  // writes tell where the cells run out. Rounded to the nearest MiB.
  if (log->haveDistance) {
    estimate.realMiB = (log->minDistance + kBlockBytes / 2) / kBlockBytes;
  } else if (log->haveDropped) {
    estimate.realMiB = (log->droppedFrom + kBlockBytes / 2) / kBlockBytes;
  }
}
