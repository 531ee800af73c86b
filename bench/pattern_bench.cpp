// Fill and check speed of the pattern generator: the one-word-at-a-time
// loop against every lane path this processor has and against what
// fillBlock/checkBlock choose, all in one run, with a closing summary of how
// many times faster the chosen path is than the plain loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "stream/pattern_paths.h"

namespace {


// Page aligned, as the program's transfer buffers are for direct I/O.
std::uint8_t* benchBlock() {
  // The static pointer makes every benchmark share one page-aligned buffer, allocated on the first
  // call. It holds twice a block, and main frees it once, after all runs.
  static std::uint8_t* const block =
      static_cast<std::uint8_t*>(std::aligned_alloc(4096, 2 * kBlockBytes));
  return block;
}

using FillFunction = void (*)(PatternGenerator*, std::uint8_t*);
using CheckFunction = bool (*)(PatternGenerator*, const std::uint8_t*);

void runFill(benchmark::State& state, FillFunction fill) {
  PatternGenerator generator;
  // The generator is not reset inside the loop, so each iteration fills the next block of the
  // stream rather than the same block again.
  seedForPass(&generator);
  std::uint8_t* block = benchBlock();
  for (auto _ : state) {
    fill(&generator, block);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlockBytes));
}

// Checks the stream's first block over and over, so every check compares
// equal data, as in an undamaged verify pass.
void runCheck(benchmark::State& state, CheckFunction check) {
  PatternGenerator seeded;
  seedForPass(&seeded);
  std::uint8_t* block = benchBlock();
  // Filling a copy keeps seeded at the stream's start. The block holds the reference output, so
  // every path is checked against the plain loop's data.
  PatternGenerator filling = seeded;
  fillBlockReference(&filling, block);
  bool allEqual = true;
  for (auto _ : state) {
    // A fresh copy for each iteration makes every check begin at the block's first word.
    PatternGenerator generator = seeded;
    // A single mismatch in any iteration marks the benchmark as skipped once the loop ends.
    allEqual &= check(&generator, block);
    benchmark::DoNotOptimize(generator);
  }
  if (!allEqual) state.SkipWithError("the block did not check equal");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlockBytes));
}

// These wrappers fix a path into the plain function-pointer types that runFill and runCheck
// accept.
void fillPortable(PatternGenerator* g, std::uint8_t* b) { fillBlockWith(PatternPath::portable, g, b); }
void fillAvx2(PatternGenerator* g, std::uint8_t* b) { fillBlockWith(PatternPath::avx2, g, b); }
void fillAvx512(PatternGenerator* g, std::uint8_t* b) { fillBlockWith(PatternPath::avx512, g, b); }
bool checkPortable(PatternGenerator* g, const std::uint8_t* b) {
  return checkBlockWith(PatternPath::portable, g, b);
}
bool checkAvx2(PatternGenerator* g, const std::uint8_t* b) {
  return checkBlockWith(PatternPath::avx2, g, b);
}
bool checkAvx512(PatternGenerator* g, const std::uint8_t* b) {
  return checkBlockWith(PatternPath::avx512, g, b);
}

// Reference, chosen and portable are always registered; the AVX2 and AVX-512 entries only where
// patternPathAvailable reports them.
void registerAll() {
  benchmark::RegisterBenchmark("fill/reference", runFill, fillBlockReference);
  benchmark::RegisterBenchmark("fill/chosen", runFill, fillBlock);
  benchmark::RegisterBenchmark("check/reference", runCheck, checkBlockReference);
  benchmark::RegisterBenchmark("check/chosen", runCheck, checkBlock);
  benchmark::RegisterBenchmark("fill/portable", runFill, fillPortable);
  benchmark::RegisterBenchmark("check/portable", runCheck, checkPortable);
  if (patternPathAvailable(PatternPath::avx2)) {
    benchmark::RegisterBenchmark("fill/avx2", runFill, fillAvx2);
    benchmark::RegisterBenchmark("check/avx2", runCheck, checkAvx2);
  }
  if (patternPathAvailable(PatternPath::avx512)) {
    benchmark::RegisterBenchmark("fill/avx512", runFill, fillAvx512);
    benchmark::RegisterBenchmark("check/avx512", runCheck, checkAvx512);
  }
}

const char* pathName(PatternPath path) {
  switch (path) {
    case PatternPath::avx512: return "avx512";
    case PatternPath::avx2: return "avx2";
    default: return "portable";
  }
}

void printSummary(const std::map<std::string, double>& times) {
  std::printf("\nchosen path: %s\n", pathName(fastestPatternPath()));
  for (const char* kind : {"fill", "check"}) {
    std::string reference = std::string(kind) + "/reference";
    auto plain = times.find(reference);
    // If the reference run was filtered out, that kind gets no ratios.
    if (plain == times.end()) continue;
    for (const auto& [name, time] : times) {
      if (name.rfind(kind, 0) != 0 || name == reference) continue;
      // The ratio is reference time over this path's time: 2.0 s against 0.5 s prints 4.00. A name
      // counts for a kind when it begins with "fill" or "check".
      std::printf("%-16s %6.2f times as fast as %s\n", name.c_str(), plain->second / time,
                  reference.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  SummaryReporter reporter(/*useCpuTime=*/true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary(reporter.seconds);
  // benchBlock returns the same static pointer, so this frees the shared buffer only after every
  // benchmark has finished.
  std::free(benchBlock());
  return 0;
}
