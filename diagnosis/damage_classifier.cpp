#include "diagnosis/damage_classifier.h"

#include <cstring>
#include <optional>

#include "stream/pattern_paths.h"

namespace {

constexpr std::uint64_t kBlockWords = kBlockBytes / 4;
// Words compared one by one before a whole expected block is generated for
// counting bits: foreign data shows itself within them.
constexpr int kBitProbeWords = 64;

std::uint32_t wordAt(const std::uint8_t* bytes, std::uint32_t index) {
  std::uint32_t word;
  std::memcpy(&word, bytes + 4 * index, 4);
  return word;
}

bool allBytesAre(const std::uint8_t* bytes, std::size_t count, std::uint8_t value) {
  std::uint64_t pattern;
  std::memset(&pattern, value, sizeof pattern);
  for (std::size_t i = 0; i < count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word != pattern) return false;
  }
  return true;
}

// zeros or ones for bytes that are all 0x00 or all 0xFF: what a drive
// answers for places it erased or never kept.
std::optional<DamageClass> wipedTo(const std::uint8_t* bytes, std::size_t count) {
  if (allBytesAre(bytes, count, 0x00)) return DamageClass::zeros;
  if (allBytesAre(bytes, count, 0xFF)) return DamageClass::ones;
  return std::nullopt;
}

// The state right after a page's first four words is those four words.
PatternGenerator stateAfterHead(const std::uint8_t* page) {
  PatternGenerator state;
  state.x = wordAt(page, 0);
  state.y = wordAt(page, 1);
  state.z = wordAt(page, 2);
  state.w = wordAt(page, 3);
  return state;
}

PatternGenerator stateAfterTail(const std::uint8_t* page) {
  PatternGenerator state;
  state.x = wordAt(page, kPageWords - 4);
  state.y = wordAt(page, kPageWords - 3);
  state.z = wordAt(page, kPageWords - 2);
  state.w = wordAt(page, kPageWords - 1);
  return state;
}

PatternGenerator stepped(PatternGenerator state, int steps) {
  for (int i = 0; i < steps; ++i) patternStep(state.x, state.y, state.z, state.w);
  return state;
}

std::unique_ptr<ByteJumpTable> jumpTable(std::uint64_t steps) {
  auto table = std::make_unique<ByteJumpTable>();
  buildByteJumpTable(stepsMatrix(steps), table.get());
  return table;
}

// Bits that differ between the block and the expected stream, or more than
// kBitErrorLimit when that is already clear.
std::uint32_t countBitErrors(DamageClassifier* classifier, const PatternGenerator& blockStart,
                             const std::uint8_t* block, std::uint32_t* firstDifferingWord) {
  PatternGenerator probe = blockStart;
  std::uint32_t bits = 0;
  for (int i = 0; i < kBitProbeWords; ++i) {
    bits += static_cast<std::uint32_t>(
        __builtin_popcount(wordAt(block, i) ^ patternStep(probe.x, probe.y, probe.z, probe.w)));
  }
  if (bits > kBitErrorLimit) return bits;

  if (!classifier->expected) classifier->expected = std::make_unique<std::uint8_t[]>(kBlockBytes);
  PatternGenerator generator = blockStart;
  fillBlock(&generator, classifier->expected.get());
  bits = 0;
  bool first = true;
  for (std::uint32_t i = 0; i < kBlockBytes; i += 8) {
    std::uint64_t got, want;
    std::memcpy(&got, block + i, 8);
    std::memcpy(&want, classifier->expected.get() + i, 8);
    if (got == want) continue;
    if (first) {
      *firstDifferingWord = i / 4 + ((got ^ want) & 0xFFFFFFFFu ? 0 : 1);
      first = false;
    }
    bits += static_cast<std::uint32_t>(__builtin_popcountll(got ^ want));
    if (bits > kBitErrorLimit) break;
  }
  return bits;
}

enum class PageKind { good, zeros, ones, aliased, other };

struct PageVerdict {
  PageKind kind = PageKind::other;
  std::uint64_t sourceWord = 0;  // aliased: the page's place in the data set
};

bool tryDistance(DamageClassifier* classifier, const PatternGenerator& expectedHead,
                 const PatternGenerator& head) {
  if (!classifier->haveDistance) return false;
  if (classifier->distanceWords > 0) {
    return sameState(applyByteTable(*classifier->distanceJump, expectedHead), head);
  }
  return sameState(applyByteTable(*classifier->distanceJump, head), expectedHead);
}

void rememberDistance(DamageClassifier* classifier, std::int64_t distance) {
  if (classifier->haveDistance && classifier->distanceWords == distance) return;
  classifier->haveDistance = true;
  classifier->distanceWords = distance;
  const std::uint64_t magnitude =
      distance >= 0 ? static_cast<std::uint64_t>(distance) : static_cast<std::uint64_t>(-distance);
  classifier->distanceJump = jumpTable(magnitude);
}

// expectedHead is the state after the page's first four words had the page
// held its own data; pageWord the page's first word in the data set.
PageVerdict classifyPage(DamageClassifier* classifier, const std::uint8_t* page,
                         const PatternGenerator& expectedHead, std::uint64_t pageWord,
                         bool* searchLeft) {
  PageVerdict verdict;
  const PatternGenerator head = stateAfterHead(page);
  // The page is stream data throughout only when its tail is where its
  // head leads; one jump instead of a thousand steps.
  const bool wholeStream = sameState(applyByteTable(*classifier->tailJump, head), stateAfterTail(page));
  if (sameState(head, expectedHead)) {
    verdict.kind = wholeStream ? PageKind::good : PageKind::other;
    return verdict;
  }
  if (const std::optional<DamageClass> wiped = wipedTo(page, kPageBytes)) {
    verdict.kind = *wiped == DamageClass::zeros ? PageKind::zeros : PageKind::ones;
    return verdict;
  }
  if (!wholeStream) return verdict;

  if (tryDistance(classifier, expectedHead, head)) {
    verdict.kind = PageKind::aliased;
    verdict.sourceWord = pageWord + static_cast<std::uint64_t>(classifier->distanceWords);
    return verdict;
  }
  // A full search costs up to a stride of steps: one per block at most, so
  // a block of foreign data that is not ours stays cheap.
  if (!*searchLeft) return verdict;
  *searchLeft = false;
  if (!classifier->indexBuilt) {
    buildStreamIndex(&classifier->index, classifier->dataSetWords);
    classifier->indexBuilt = true;
  }
  ++classifier->fullSearches;
  std::uint64_t afterHead = 0;
  if (!findStreamPosition(classifier->index, head, &afterHead) || afterHead < 4) return verdict;
  verdict.kind = PageKind::aliased;
  verdict.sourceWord = afterHead - 4;
  rememberDistance(classifier, static_cast<std::int64_t>(verdict.sourceWord) -
                                   static_cast<std::int64_t>(pageWord));
  return verdict;
}

}  // namespace

const char* damageClassName(DamageClass kind) {
  switch (kind) {
    case DamageClass::zeros: return "zeros";
    case DamageClass::ones: return "ones";
    case DamageClass::aliased: return "aliased";
    case DamageClass::bitErrors: return "bit_errors";
    case DamageClass::missing: return "missing";
    default: return "other";
  }
}

void beginClassifier(DamageClassifier* classifier, std::uint64_t dataSetWords) {
  classifier->dataSetWords = dataSetWords;
  classifier->indexBuilt = false;
  classifier->index = StreamIndex{};
  classifier->haveDistance = false;
  classifier->distanceJump.reset();
  if (!classifier->pageJump) classifier->pageJump = jumpTable(kPageWords);
  if (!classifier->tailJump) classifier->tailJump = jumpTable(kPageWords - 4);
}

BlockDamage classifyDamagedBlock(DamageClassifier* classifier, std::uint64_t blockIndex,
                                 const PatternGenerator& blockStart, const std::uint8_t* block) {
  BlockDamage damage;
  if (const std::optional<DamageClass> wiped = wipedTo(block, kBlockBytes)) {
    damage.kind = *wiped;
    return damage;
  }
  std::uint32_t firstDifferingWord = 0;
  const std::uint32_t bits = countBitErrors(classifier, blockStart, block, &firstDifferingWord);
  if (bits <= kBitErrorLimit) {
    damage.kind = DamageClass::bitErrors;
    damage.bits = bits;
    damage.firstPage = firstDifferingWord / kPageWords;
    return damage;
  }

  bool searchLeft = true;
  bool anyDamaged = false, anyAliased = false, allZeros = true, allOnes = true;
  PatternGenerator expectedHead = stepped(blockStart, 4);
  const std::uint64_t blockWord = blockIndex * kBlockWords;
  for (std::uint32_t page = 0; page < kPagesPerBlock; ++page) {
    const std::uint64_t pageWord = blockWord + std::uint64_t{page} * kPageWords;
    const PageVerdict verdict =
        classifyPage(classifier, block + page * kPageBytes, expectedHead, pageWord, &searchLeft);
    expectedHead = applyByteTable(*classifier->pageJump, expectedHead);
    if (verdict.kind == PageKind::good) continue;
    if (!anyDamaged) damage.firstPage = page;
    anyDamaged = true;
    allZeros = allZeros && verdict.kind == PageKind::zeros;
    allOnes = allOnes && verdict.kind == PageKind::ones;
    if (verdict.kind == PageKind::aliased && !anyAliased) {
      anyAliased = true;
      damage.aliasedPage = page;
      damage.sourceByte = verdict.sourceWord * 4;
    }
  }
  if (anyAliased) {
    damage.kind = DamageClass::aliased;
  } else if (anyDamaged && allZeros) {
    damage.kind = DamageClass::zeros;
  } else if (anyDamaged && allOnes) {
    damage.kind = DamageClass::ones;
  } else {
    damage.kind = DamageClass::other;
  }
  return damage;
}
