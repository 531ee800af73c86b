// The probe's verdicts over a table of disks in memory, at the probe's own
// sizes (the default limits, not the tests' scaled ones): wraps that keep
// from a quarter to 99.5% of the claim, drops of every kind, genuine and
// failing disks, each alone and behind caches of up to 256 MiB kept by
// write age, by address (direct-mapped, four ways) or alive by reads.
// Each shape runs with several seeds; each run owns its disk.
//
//   build-test/bench/probe_sweep [--seeds=N] [--filter=TEXT]... [--jobs=N]
//
// --seeds: runs per shape, seeds 1..N (4). --filter: only the shapes whose
// name holds TEXT (any of them, when given more than once). --jobs: runs at
// once, on threads (1); a run takes up to about 400 MB. The whole table at
// --seeds=4 --jobs=2 takes about 10 minutes.
//
// Prints a Markdown table, one row per shape: its expected answer, and how
// many runs gave it; how many gave another verdict, a counterfeit of
// another kind, a real size off by more than max(1%, 16 MiB), no answer;
// the most MiB any run wrote (the goal is 300); the runs that left a byte
// of the disk other than it was; the seconds per run. Below the table
// every wrong run, with its seed. A run is wrong for its verdict, its
// kind, its size, no answer, more than 300 MiB written, or a byte not put
// back. The shapes marked "beyond" lie past what the probe promises to
// see (a cache kept alive by reads that outlasts the data moved, a failing
// MiB between the units): there no answer is right too, and what is wrong
// is counted apart. Exits 1 when a run within the promise is wrong.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "probe/probe_run.h"
#include "tests/probe/memory_disk.h"

namespace {

using probe::FakeKind;
using probe::kMiB;
using probe::ProbeVerdict;
using probe_test::Beyond;
using probe_test::CacheIndex;
using probe_test::DiskShape;
using probe_test::MemoryDisk;
using probe_test::Span;

constexpr std::uint64_t kWrittenAtMost = 300 * kMiB;

// The journal's records, counted and let go: the probe puts the disk back
// from what it holds itself, and a run's journal would cost up to 300 MiB.
class CountingJournal : public probe::JournalSink {
 public:
  bool append(const void*, std::size_t length) override {
    bytes += length;
    return true;
  }
  bool sync() override { return true; }
  std::uint64_t bytes = 0;
};

struct Cache {
  std::uint64_t mib = 0;
  CacheIndex index = CacheIndex::writeAge;
};

constexpr Cache kNoCache{};

struct Expected {
  ProbeVerdict verdict = ProbeVerdict::genuine;
  FakeKind kind = FakeKind::none;
  FakeKind orKind = FakeKind::none;  // another kind that is right too
  std::uint64_t real = 0;            // counterfeit: the real size to find
  bool orFailing = false;            // a failing verdict is right too
  // Past what the probe promises to see: no answer is right too, and what
  // is wrong is counted apart and does not fail the sweep.
  bool beyond = false;
};

struct Shape {
  std::string name;
  DiskShape disk;
  Expected expected;
};

struct Run {
  const Shape* shape = nullptr;
  std::uint64_t seed = 0;
  probe::ProbeResult result;
  bool pristine = false;
  double seconds = 0;
};

// What is wrong with a run, each on its own.
struct Faults {
  bool verdict = false;
  bool kind = false;
  bool size = false;
  bool noAnswer = false;  // counts as wrong within the promise only
  bool budget = false;
  bool bytes = false;
  bool any() const { return verdict || kind || size || noAnswer || budget || bytes; }
};

std::uint64_t sizeSlack(std::uint64_t real) { return std::max(real / 100, 16 * kMiB); }

Faults faultsOf(const Run& run) {
  const Expected& expected = run.shape->expected;
  const probe::ProbeResult& result = run.result;
  Faults faults;
  if (result.verdict == ProbeVerdict::error) {
    faults.noAnswer = !expected.beyond;
  } else if (result.verdict != expected.verdict &&
             !(expected.orFailing && result.verdict == ProbeVerdict::failing)) {
    faults.verdict = true;
  } else if (result.verdict == ProbeVerdict::counterfeit) {
    faults.kind = result.kind != expected.kind && (expected.orKind == FakeKind::none || result.kind != expected.orKind);
    const std::uint64_t off = result.realBytes > expected.real ? result.realBytes - expected.real
                                                               : expected.real - result.realBytes;
    faults.size = off > sizeSlack(expected.real);
  }
  faults.budget = result.writtenBytes > kWrittenAtMost;
  faults.bytes = !run.pristine || result.unrestored != 0;
  return faults;
}

const char* failureName(probe::ProbeFailure failure) {
  switch (failure) {
    case probe::ProbeFailure::none: return "-";
    case probe::ProbeFailure::unsupportedDisk: return "unsupported disk";
    case probe::ProbeFailure::noRoom: return "no room";
    case probe::ProbeFailure::diskGone: return "disk gone";
    case probe::ProbeFailure::journalFailed: return "journal failed";
    case probe::ProbeFailure::firstMiBUnreadable: return "first MiB unreadable";
    case probe::ProbeFailure::roundsDisagree: return "rounds disagree";
    case probe::ProbeFailure::keptByReads: return "kept by reads";
  }
  return "?";
}

std::string mib(std::uint64_t bytes) {
  char text[32];
  if (bytes % kMiB == 0) {
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes / kMiB));
  } else {
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / kMiB);
  }
  return text;
}

std::string expectedText(const Expected& expected) {
  std::string text = probe::verdictWord(expected.verdict);
  if (expected.verdict == ProbeVerdict::counterfeit) {
    text = std::string(probe::kindWord(expected.kind)) + " " + mib(expected.real);
    if (expected.orKind != FakeKind::none) text += " (or " + std::string(probe::kindWord(expected.orKind)) + ")";
  }
  if (expected.orFailing) text += " or failing";
  if (expected.beyond) text += " or no answer (beyond)";
  return text;
}

DiskShape diskOf(std::uint64_t claimedMiB, std::uint64_t realBytes, Beyond beyond, const Cache& cache) {
  DiskShape disk;
  disk.claimed = claimedMiB * kMiB;
  disk.real = realBytes;
  disk.beyond = beyond;
  disk.cacheBytes = cache.mib * kMiB;
  disk.cacheIndex = cache.index;
  return disk;
}

Expected counterfeit(FakeKind kind, std::uint64_t real) {
  Expected expected;
  expected.verdict = ProbeVerdict::counterfeit;
  expected.kind = kind;
  expected.real = real;
  return expected;
}

const char* beyondName(Beyond beyond) {
  switch (beyond) {
    case Beyond::keeps: return "genuine";
    case Beyond::wraps: return "wrap";
    case Beyond::zeros: return "zeros";
    case Beyond::ones: return "ones";
    case Beyond::stale: return "stale";
    case Beyond::noise: return "noise";
    case Beyond::readOnly: return "read-only";
  }
  return "?";
}

std::string withCache(std::string name, const Cache& cache) {
  if (cache.mib == 0) return name + ", no cache";
  const char* index = "";
  switch (cache.index) {
    case CacheIndex::writeAge: index = "by write age"; break;
    case CacheIndex::useAge: index = "kept by reads"; break;
    case CacheIndex::direct: index = "direct"; break;
    case CacheIndex::fourWays: index = "4-way"; break;
  }
  return name + ", " + std::to_string(cache.mib) + " MiB " + index;
}

// The table. Sizes in MiB as the claims are; a share of the claim in
// thousandths, rounded down to a whole sector.
std::vector<Shape> table() {
  using enum CacheIndex;
  const Cache age64{64, writeAge};
  const std::vector<Cache> wrapCaches = {kNoCache, age64, {256, writeAge}, {256, direct}, {256, fourWays},
                                         {64, useAge}};
  const std::vector<Cache> dropCaches = {{64, direct},    {200, direct}, {240, direct},
                                         {256, direct},   {256, fourWays}, {256, writeAge},
                                         {64, useAge},    {128, useAge}, {256, useAge}};
  // Kept alive by reads and larger than all the probe writes.
  const std::vector<Cache> pastCaches = {{272, useAge}, {304, useAge}, {320, useAge}};
  std::vector<Cache> genuineCaches = dropCaches;
  genuineCaches.insert(genuineCaches.begin(), {kNoCache, age64});
  std::vector<Shape> shapes;

  // Wraps that keep almost all the claim.
  for (const std::uint64_t claimed : {4096u, 16384u}) {
    for (const unsigned per1000 : {900u, 950u, 975u, 990u, 995u}) {
      const std::uint64_t real = claimed * kMiB / 1000 * per1000 / 512 * 512;
      char name[64];
      std::snprintf(name, sizeof name, "wrap %.1f%% of %llu", per1000 / 10.0, static_cast<unsigned long long>(claimed));
      for (const Cache& cache : wrapCaches) {
        shapes.push_back({withCache(name, cache), diskOf(claimed, real, Beyond::wraps, cache),
                          counterfeit(FakeKind::wrap, real)});
      }
    }
  }
  // Wraps well inside the claim, and one past 1000 MiB that lands on
  // [100, 1000): all of [0, 1000) keeps distinct data.
  for (const std::uint64_t real : {1024u, 1500u}) {
    for (const Cache& cache : wrapCaches) {
      shapes.push_back({withCache("wrap at " + std::to_string(real) + " of 4096", cache),
                        diskOf(4096, real * kMiB, Beyond::wraps, cache), counterfeit(FakeKind::wrap, real * kMiB)});
    }
  }
  for (const Cache& cache : {kNoCache, age64}) {
    Shape head{withCache("wrap past 1000 onto [100, 1000) of 4096", cache),
               diskOf(4096, 1000 * kMiB, Beyond::wraps, cache), counterfeit(FakeKind::wrap, 1000 * kMiB)};
    head.disk.wrapHead = 100 * kMiB;
    shapes.push_back(head);
  }
  // Drops of every kind, then behind caches of every indexing, and two
  // caches kept alive by reads that outlast the data the probe moves.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> drops = {{1500, 8000}, {1000, 4096}};
  for (const auto& [real, claimed] : drops) {
    const std::string where = " past " + std::to_string(real) + " of " + std::to_string(claimed);
    for (const Beyond beyond : {Beyond::zeros, Beyond::ones, Beyond::stale, Beyond::noise, Beyond::readOnly}) {
      Shape drop{withCache(std::string("drop ") + beyondName(beyond) + where, kNoCache),
                 diskOf(claimed, real * kMiB, beyond, kNoCache), counterfeit(FakeKind::drop, real * kMiB)};
      // Random bytes read back are not what was written, and need not
      // look like a lost write.
      if (beyond == Beyond::noise) drop.expected.orKind = FakeKind::other;
      shapes.push_back(drop);
    }
    for (const Beyond beyond : {Beyond::zeros, Beyond::stale}) {
      for (const Cache& cache : dropCaches) {
        shapes.push_back({withCache(std::string("drop ") + beyondName(beyond) + where, cache),
                          diskOf(claimed, real * kMiB, beyond, cache), counterfeit(FakeKind::drop, real * kMiB)});
      }
      for (const Cache& cache : pastCaches) {
        Shape past{withCache(std::string("drop ") + beyondName(beyond) + where, cache),
                   diskOf(claimed, real * kMiB, beyond, cache), counterfeit(FakeKind::drop, real * kMiB)};
        past.expected.beyond = true;
        shapes.push_back(past);
      }
    }
  }
  // Drops near the top of the claim.
  for (const unsigned per1000 : {975u, 995u}) {
    const std::uint64_t real = 4096 * kMiB / 1000 * per1000 / 512 * 512;
    for (const Beyond beyond : {Beyond::zeros, Beyond::stale}) {
      for (const Cache& cache : {kNoCache, age64}) {
        char name[64];
        std::snprintf(name, sizeof name, "drop %s past %.1f%% of 4096", beyondName(beyond), per1000 / 10.0);
        shapes.push_back({withCache(name, cache), diskOf(4096, real, beyond, cache), counterfeit(FakeKind::drop, real)});
      }
    }
  }
  // Genuine disks behind every cache.
  for (const std::uint64_t claimed : {2048u, 4096u, 16384u}) {
    for (const Cache& cache : genuineCaches) {
      shapes.push_back({withCache("genuine " + std::to_string(claimed), cache),
                        diskOf(claimed, 0, Beyond::keeps, cache), Expected{}});
    }
  }
  // Disks that keep what they claim and fail, alone and behind a cache.
  Expected failing;
  failing.verdict = ProbeVerdict::failing;
  for (const Cache& cache : {kNoCache, age64}) {
    // A span that fails between the units is seen by no read: the probe is
    // no surface scan. One of 1 MiB lies past its promise, one of 100 MiB
    // holds units.
    for (const std::uint64_t spanMiB : {1u, 100u}) {
      const Span span{1500 * kMiB, (1500 + spanMiB) * kMiB};
      const std::string where = "[1500, " + std::to_string(1500 + spanMiB) + ")";
      Shape unreadable{withCache("genuine 4096, unreadable " + where, cache), diskOf(4096, 0, Beyond::keeps, cache),
                       failing};
      unreadable.disk.unreadable = span;
      unreadable.expected.beyond = spanMiB == 1;
      shapes.push_back(unreadable);
      Shape refusesSpan{withCache("genuine 4096, writes fail at " + where, cache), diskOf(4096, 0, Beyond::keeps, cache),
                        failing};
      refusesSpan.disk.unwritable = span;
      refusesSpan.expected.beyond = spanMiB == 1;
      shapes.push_back(refusesSpan);
    }
    // It keeps nothing past 100 MiB and refuses the writes there, as a
    // drop that refuses them: named either way, never genuine.
    Shape refusesFrom{withCache("genuine 4096, writes fail from 100 to the end", cache),
                      diskOf(4096, 100 * kMiB, Beyond::keeps, cache), counterfeit(FakeKind::drop, 100 * kMiB)};
    refusesFrom.disk.unwritable = Span{100 * kMiB, 4096 * kMiB};
    refusesFrom.expected.orFailing = true;
    shapes.push_back(refusesFrom);
    Shape stripes{withCache("genuine 4096, loses every other GiB", cache), diskOf(4096, 0, Beyond::keeps, cache),
                  failing};
    stripes.disk.lostStripeBytes = 1024 * kMiB;
    shapes.push_back(stripes);
    Shape refusesAll{withCache("genuine 4096, refuses every write", cache), diskOf(4096, 0, Beyond::keeps, cache),
                     Expected{ProbeVerdict::writeProtected}};
    refusesAll.disk.unwritable = Span{0, 4096 * kMiB};
    shapes.push_back(refusesAll);
  }
  return shapes;
}

struct Options {
  std::size_t seeds = 4;
  std::size_t jobs = 1;
  std::vector<std::string> filters;
};

bool parseCount(std::string_view text, std::size_t* out) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  *out = std::strtoul(std::string(text).c_str(), nullptr, 10);
  return *out > 0;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::string_view {
      return arg.substr(0, name.size()) == name ? arg.substr(name.size()) : std::string_view{};
    };
    if (arg.starts_with("--seeds=")) {
      if (!parseCount(value("--seeds="), &options->seeds)) return false;
    } else if (arg.starts_with("--jobs=")) {
      if (!parseCount(value("--jobs="), &options->jobs)) return false;
    } else if (arg.starts_with("--filter=")) {
      options->filters.emplace_back(value("--filter="));
    } else {
      return false;
    }
  }
  return true;
}

bool chosen(const Shape& shape, const Options& options) {
  if (options.filters.empty()) return true;
  return std::any_of(options.filters.begin(), options.filters.end(),
                     [&](const std::string& filter) { return shape.name.find(filter) != std::string::npos; });
}

void runOne(Run* run) {
  MemoryDisk disk(run->shape->disk);
  CountingJournal journal;
  probe::ProbeOptions options;
  options.seed = run->seed;
  options.name = "memory";
  options.identity = "memory disk";
  const auto start = std::chrono::steady_clock::now();
  run->result = probe::runProbe(disk, journal, options);
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run->pristine = disk.pristine();
}

void printDetails(const Run& run, const Faults& faults) {
  const probe::ProbeResult& result = run.result;
  std::string why;
  for (const auto& [fault, text] : {std::pair{faults.verdict, "verdict"}, std::pair{faults.kind, "kind"},
                                    std::pair{faults.size, "size"}, std::pair{faults.noAnswer, "no answer"},
                                    std::pair{faults.budget, "over 300 MiB written"},
                                    std::pair{faults.bytes, "bytes not put back"}}) {
    if (fault) why += (why.empty() ? "" : ", ") + std::string(text);
  }
  // Where the units that read back wrong lie, in MiB: spans of neighbours.
  std::string lost;
  for (const probe::Extent& span : result.trouble.lostSpans) {
    lost += " [" + mib(span.start) + ", " + mib(span.end()) + ")";
  }
  if (result.trouble.lostSpansCut) lost += " ...";
  std::printf("- %s%s, seed %llu (%s): %s, kind %s, real %s MiB, failure %s, cache %s, good below %s MiB, "
              "written %s MiB, moved %s MiB, unrestored %zu, read errors %zu, write errors %zu, lost units %zu%s%s\n",
              run.shape->name.c_str(), run.shape->expected.beyond ? " (beyond)" : "",
              static_cast<unsigned long long>(run.seed), why.c_str(), probe::verdictWord(result.verdict),
              result.kind == FakeKind::none ? "-" : probe::kindWord(result.kind), mib(result.realBytes).c_str(),
              failureName(result.failure), result.cacheKnown ? (mib(result.cacheBytes) + " MiB").c_str() : "not found",
              mib(result.goodBelow).c_str(), mib(result.writtenBytes).c_str(), mib(result.movedBytes).c_str(),
              result.unrestored, result.trouble.reads.failed, result.trouble.writes.failed, result.trouble.lost.failed,
              lost.empty() ? "" : ", in", lost.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: probe_sweep [--seeds=N] [--filter=TEXT]... [--jobs=N]\n");
    return 2;
  }
  const std::vector<Shape> shapes = table();
  std::vector<Run> runs;
  for (const Shape& shape : shapes) {
    if (!chosen(shape, options)) continue;
    for (std::size_t seed = 1; seed <= options.seeds; ++seed) {
      Run run;
      run.shape = &shape;
      run.seed = seed;
      runs.push_back(run);
    }
  }
  if (runs.empty()) {
    std::fprintf(stderr, "probe_sweep: no shape matches\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next = 0;
  std::atomic<std::size_t> done = 0;
  auto work = [&] {
    for (std::size_t i = next++; i < runs.size(); i = next++) {
      runOne(&runs[i]);
      std::fprintf(stderr, "\r%zu/%zu runs", ++done, runs.size());
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < std::min(options.jobs, runs.size()); ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  std::fprintf(stderr, "\n");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("| shape | expected | runs | right | wrong verdict | wrong kind | size off | no answer | "
              "most MiB written | not pristine | s/run |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  // Within the promise and beyond it.
  struct Tally {
    std::size_t runs = 0, wrong = 0, noAnswer = 0;
  } within, beyond;
  std::vector<std::pair<const Run*, Faults>> wrong;
  for (std::size_t first = 0; first < runs.size();) {
    const Shape* shape = runs[first].shape;
    std::size_t last = first;
    while (last < runs.size() && runs[last].shape == shape) ++last;
    std::size_t right = 0, verdicts = 0, kinds = 0, sizes = 0, noAnswers = 0, notPristine = 0;
    std::uint64_t mostWritten = 0;
    double runSeconds = 0;
    for (std::size_t i = first; i < last; ++i) {
      const Run& run = runs[i];
      const Faults faults = faultsOf(run);
      verdicts += faults.verdict;
      kinds += faults.kind;
      sizes += faults.size;
      noAnswers += run.result.verdict == ProbeVerdict::error;
      notPristine += faults.bytes;
      mostWritten = std::max(mostWritten, run.result.writtenBytes);
      runSeconds += run.seconds;
      if (faults.any()) {
        wrong.emplace_back(&run, faults);
      } else {
        ++right;
      }
    }
    Tally& tally = shape->expected.beyond ? beyond : within;
    tally.runs += last - first;
    tally.wrong += last - first - right;
    tally.noAnswer += noAnswers;
    std::printf("| %s | %s | %zu | %zu | %zu | %zu | %zu | %zu | %.1f | %zu | %.1f |\n", shape->name.c_str(),
                expectedText(shape->expected).c_str(), last - first, right, verdicts, kinds, sizes, noAnswers,
                static_cast<double>(mostWritten) / kMiB, notPristine, runSeconds / static_cast<double>(last - first));
    first = last;
  }
  std::printf("\nWithin the promise: %zu runs, %zu wrong, %zu without an answer. Beyond it: %zu runs, %zu wrong, "
              "%zu without an answer. %.0f s in all, %zu at once.\n",
              within.runs, within.wrong, within.noAnswer, beyond.runs, beyond.wrong, beyond.noAnswer, seconds,
              options.jobs);
  if (!wrong.empty()) {
    std::printf("\nWrong runs:\n");
    for (const auto& [run, faults] : wrong) printDetails(*run, faults);
  }
  return within.wrong == 0 ? 0 : 1;
}
