// What naming the damage costs the verify pass's main thread: a clean
// check of one block against a check that fails and then classifies the
// block, for each kind of damage, and the memory the position index takes
// for a 2 TiB data set. The verify keeps its pace where check plus
// classification stays within the time the drive takes to read the next
// block; the summary gives each kind's speed as a share of a clean check's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "diagnosis/damage_classifier.h"
#include "stream/pattern_matrix.h"

namespace {

constexpr std::uint64_t kBlockWords = kBlockBytes / 4;
constexpr std::uint64_t kSetBlocks = 2u << 20;  // 2 TiB
constexpr std::uint64_t kBlockIndex = 1000;

std::uint8_t* alignedBlock() { return static_cast<std::uint8_t*>(std::aligned_alloc(4096, kBlockBytes)); }

void fillAt(std::uint64_t word, std::uint8_t* block) {
  PatternGenerator generator = streamStateAt(word);
  fillBlock(&generator, block);
}

enum class Kind { clean, zeros, aliased, bitErrors, other };

// The block a drive of that kind hands back for block kBlockIndex.
void damagedBlock(Kind kind, std::uint8_t* block) {
  fillAt(kBlockIndex * kBlockWords, block);
  switch (kind) {
    case Kind::zeros: std::memset(block, 0, kBlockBytes); break;
    case Kind::aliased: fillAt((kBlockIndex + 1300) * kBlockWords + 7 * 1024, block); break;
    case Kind::bitErrors:
      for (std::size_t bit : {5u, 70000u, 4000000u}) block[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      break;
    case Kind::other: {
      std::mt19937 random(5);
      for (std::size_t i = 0; i < kBlockBytes; ++i) block[i] = static_cast<std::uint8_t>(random());
      break;
    }
    default: break;
  }
}

// A run of damaged blocks as the verify meets them: check, and classify
// when the check fails. The classifier persists, as it does over a pass.
void verifyBlocks(benchmark::State& state, Kind kind) {
  std::uint8_t* block = alignedBlock();
  damagedBlock(kind, block);
  DamageClassifier classifier;
  beginClassifier(&classifier, kSetBlocks * kBlockWords);
  const PatternGenerator start = streamStateAt(kBlockIndex * kBlockWords);
  // The first aliased block pays for the index and the search; a pass
  // pays that once per distance, so it stays outside the timing.
  if (kind == Kind::aliased) classifyDamagedBlock(&classifier, kBlockIndex, start, block);
  for (auto _ : state) {
    PatternGenerator generator = start;
    if (!checkBlock(&generator, block)) {
      BlockDamage damage = classifyDamagedBlock(&classifier, kBlockIndex, start, block);
      benchmark::DoNotOptimize(damage);
    }
    benchmark::DoNotOptimize(generator);
  }
  state.counters["index_MiB"] = static_cast<double>(streamIndexBytes(classifier.index)) / 1048576.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlockBytes));
  std::free(block);
}

// Building the 2 TiB index and one full search in it: paid once per
// distance, at the first aliased page of a run.
void firstSearch(benchmark::State& state) {
  std::uint8_t* block = alignedBlock();
  damagedBlock(Kind::aliased, block);
  const PatternGenerator start = streamStateAt(kBlockIndex * kBlockWords);
  for (auto _ : state) {
    DamageClassifier classifier;
    beginClassifier(&classifier, kSetBlocks * kBlockWords);
    BlockDamage damage = classifyDamagedBlock(&classifier, kBlockIndex, start, block);
    if (damage.kind != DamageClass::aliased) state.SkipWithError("not found as aliased");
    state.counters["index_MiB"] = static_cast<double>(streamIndexBytes(classifier.index)) / 1048576.0;
  }
  std::free(block);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::pair<const char*, Kind> kinds[] = {{"verify/clean", Kind::clean},
                                                {"verify/zeros", Kind::zeros},
                                                {"verify/aliased", Kind::aliased},
                                                {"verify/bit_errors", Kind::bitErrors},
                                                {"verify/other", Kind::other}};
  for (const auto& [name, kind] : kinds) benchmark::RegisterBenchmark(name, verifyBlocks, kind);
  benchmark::RegisterBenchmark("first_search/2TiB", firstSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
  SummaryReporter reporter(/*useCpuTime=*/false);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto clean = reporter.seconds.find("verify/clean");
  if (clean != reporter.seconds.end()) {
    std::printf("\nmain-thread speed of a damaged verify as a share of a clean one:\n");
    for (const auto& [name, time] : reporter.seconds) {
      if (name.rfind("verify/", 0) == 0 && name != "verify/clean") {
        std::printf("  %-20s %.2f\n", name.c_str(), clean->second / time);
      }
    }
  }
  return 0;
}
