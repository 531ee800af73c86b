#include "probe/mover.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace probe {

namespace {
constexpr std::size_t kMoveCheckEvery = 8;
}  // namespace

Mover::Mover(ProbeDisk& disk, DiskWriter& writer, const ProbeLimits& limits, std::mt19937_64& random,
             const std::vector<std::uint64_t>& unitStarts, std::uint64_t unitBytes, std::uint64_t diskBytes,
             const SlotOffsets& slots)
    : disk_(disk),
      writer_(writer),
      limits_(limits),
      random_(random),
      unitStarts_(unitStarts),
      unitBytes_(unitBytes),
      slotBytes_(slots.sectorBytes) {
  // The sequential moves go through [0, scatterBegin_) once, the
  // scattered ones through the places right above it once: between them
  // they write every address of [0, moved in all) but the units' places,
  // so every slot of a cache kept by address modulo a size up to that is
  // written after the units.
  //
  // But in the head the moves go round the units' places, and every
  // address there that shares a slot with a tag (or with a spread unit in
  // the head) of a cache whose size is a multiple of `spacing` is another
  // tag's place (or lies past the head): the tag written last to a slot
  // would never leave the cache, and on a disk of a few GiB that is every
  // tag. So one sector at each of those offsets is moved in each of
  // largestCache / spacing neighbouring spacings past the comb and the
  // head: every slot of every such cache of up to largestCache, and every
  // way of a set, is written after the tags. They are small writes, and
  // count as scattered ones.
  for (std::uint64_t j = 0; j < limits_.largestCache / slots.spacing; ++j) {
    for (const std::uint64_t offset : slots.offsets) {
      const Extent place{slots.base + j * slots.spacing + offset, slots.sectorBytes};
      if (place.end() <= diskBytes && !overlapsUnit(place)) slotMoves_.push_back(place.start);
    }
  }
  std::shuffle(slotMoves_.begin(), slotMoves_.end(), random_);
  const std::uint64_t moved = limits_.stages.empty() ? limits_.moveSpan : limits_.stages.back();
  const std::uint64_t scattered = limits_.scatteredShare ? alignDown(moved / limits_.scatteredShare, unitBytes_) : 0;
  const std::uint64_t inRegion = scattered - std::min(scattered, alignDown(slotMoves_.size() * slots.sectorBytes, unitBytes_));
  scatterBegin_ = std::min(diskBytes, spanHolding(0, moved - scattered));
  moveEnd_ = std::min(diskBytes, std::max(spanHolding(scatterBegin_, inRegion), scatterBegin_ + unitBytes_));
}

bool Mover::overlapsUnit(const Extent& place) const {
  auto it = std::lower_bound(unitStarts_.begin(), unitStarts_.end(), place.end());
  if (it == unitStarts_.begin()) return false;
  return Extent{*std::prev(it), unitBytes_}.overlaps(place);
}


std::optional<Extent> Mover::nextChunk() {
  for (int tries = 0; tries < 4; ++tries) {
    if (cursor_ + unitBytes_ > scatterBegin_) cursor_ = 0;
    auto it = std::upper_bound(unitStarts_.begin(), unitStarts_.end(), cursor_);
    if (it != unitStarts_.begin() && *std::prev(it) + unitBytes_ > cursor_) {
      cursor_ = *std::prev(it) + unitBytes_;
      continue;
    }
    std::uint64_t end = std::min(cursor_ + limits_.chunkBytes, scatterBegin_);
    if (it != unitStarts_.end()) end = std::min(end, *it);
    end = alignDown(end, unitBytes_);
    if (end <= cursor_) {
      cursor_ += unitBytes_;
      continue;
    }
    const Extent chunk = extentBetween(cursor_, end);
    cursor_ = end;
    return chunk;
  }
  return std::nullopt;
}


std::optional<std::uint64_t> Mover::nextScattered() {
  // The scattered region in blocks of a few places, taken by a walk with a
  // large stride that is coprime to the number of blocks: every place once
  // before any comes again, so that a cache of scattered writes sees only
  // new addresses. The places of openScatterBlocks blocks at a time are
  // moved in a random order, so they follow no order a cache could go by,
  // and each block's original bytes are read in one request, not one per
  // place (moveBatch joins neighbouring pieces).
  const std::uint64_t places = (moveEnd_ - scatterBegin_) / unitBytes_;
  if (places == 0) return std::nullopt;
  const std::uint64_t blockPlaces = std::max<std::uint64_t>(limits_.scatterBlockBytes / unitBytes_, 1);
  const std::uint64_t blocks = (places + blockPlaces - 1) / blockPlaces;
  if (scatterStride_ == 0) {
    scatterStride_ = blocks / 2 + drawBelow(random_, blocks / 3 + 1) + 1;
    while (std::gcd(scatterStride_, blocks) != 1) ++scatterStride_;
    scatterAt_ = drawBelow(random_, blocks);
  }
  for (int refills = 0; refills < 4 && scatterQueue_.empty(); ++refills) {
    // Never past the end of the walk's cycle: blocks taken again before
    // the last ones of the cycle would be moved twice while those wait in
    // the queue, and the data moved by the end would miss them: the sets
    // of a cache kept by address that they belong to would see fewer
    // writes than they have ways.
    const std::uint64_t leftInCycle = blocks - scatterBlocksTaken_ % blocks;
    const std::uint64_t open = std::min(std::clamp<std::uint64_t>(limits_.openScatterBlocks, 1, blocks), leftInCycle);
    for (std::uint64_t i = 0; i < open; ++i) {
      ++scatterBlocksTaken_;
      scatterAt_ = (scatterAt_ + scatterStride_) % blocks;
      const std::uint64_t first = scatterAt_ * blockPlaces;
      for (std::uint64_t place = first; place < std::min(first + blockPlaces, places); ++place) {
        const std::uint64_t address = scatterBegin_ + place * unitBytes_;
        if (!overlapsUnit(Extent{address, unitBytes_})) scatterQueue_.push_back(address);
      }
    }
    std::shuffle(scatterQueue_.begin(), scatterQueue_.end(), random_);
  }
  if (scatterQueue_.empty()) return std::nullopt;
  const std::uint64_t address = scatterQueue_.back();
  scatterQueue_.pop_back();
  return address;
}


Halt Mover::moveThrough(std::uint64_t target, const MoveWatch& watch) {
  if (target <= moved_) return Halt::none;
  const std::uint64_t want = target - moved_;
  const std::uint64_t share = std::max<std::uint64_t>(limits_.scatteredShare, 1);
  std::uint64_t scattered = limits_.scatteredShare ? want / share : 0;
  scattered = alignDown(scattered, unitBytes_);
  std::uint64_t sequential = want - scattered;
  std::vector<Extent> batch;
  std::uint64_t batchBytes = 0;
  Halt halt = Halt::none;
  const auto flushBatch = [&] {
    if (!batch.empty()) halt = moveBatch(batch, watch);
    batch.clear();
    batchBytes = 0;
    if (watch.betweenBatches() && halt == Halt::none) halt = Halt::stopped;
  };
  // Sequential chunks and scattered single units, taken in turns so that
  // both kinds of cache see a steady stream of new addresses.
  while ((sequential > 0 || scattered > 0) && halt == Halt::none) {
    if (sequential > 0) {
      std::optional<Extent> chunk = nextChunk();
      if (!chunk) break;
      chunk->length = std::min(chunk->length, std::max(alignDown(sequential, unitBytes_), unitBytes_));
      cursor_ = chunk->end();  // the rest of the chunk is the next stage's
      sequential -= std::min(sequential, chunk->length);
      batch.push_back(*chunk);
      batchBytes += chunk->length;
    }
    if (scattered > 0 && !slotMoves_.empty()) {
      batch.push_back(Extent{slotMoves_.back(), slotBytes_});
      slotMoves_.pop_back();
      scattered -= std::min(scattered, slotBytes_);
      batchBytes += slotBytes_;
    } else if (scattered > 0) {
      const std::optional<std::uint64_t> address = nextScattered();
      scattered -= std::min(scattered, unitBytes_);
      if (address) {
        batch.push_back(Extent{*address, unitBytes_});
        batchBytes += unitBytes_;
      }
    }
    if (batchBytes >= limits_.batchBytes) flushBatch();
  }
  if (halt == Halt::none) flushBatch();
  return halt;
}

Halt Mover::moveBatch(const std::vector<Extent>& pieces, const MoveWatch& watch) {
  // Pieces that lie next to each other (the places of one scattered block)
  // are read in one request: on a slow stick each request costs about as
  // much as a small transfer.
  std::vector<std::size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pieces[a].start < pieces[b].start; });
  std::vector<DiskIo> readIo(pieces.size(), DiskIo::ok);
  std::vector<std::vector<unsigned char>> originals(pieces.size());
  std::vector<unsigned char> joined;
  for (std::size_t from = 0; from < order.size();) {
    Extent joint = pieces[order[from]];
    std::size_t to = from + 1;
    while (to < order.size() && joint.followedWithin(pieces[order[to]], unitBytes_) &&
           pieces[order[to]].end() - joint.start <= limits_.chunkBytes) {
      joint = extentBetween(joint.start, pieces[order[to]].end());
      ++to;
    }
    DiskIo io = DiskIo::failed;
    if (to - from > 1) {
      joined.resize(joint.length);
      io = disk_.read(joint.start, joined.data(), joined.size());
      if (io == DiskIo::gone) return Halt::diskGone;
    }
    for (std::size_t i = from; i < to; ++i) {
      const Extent& piece = pieces[order[i]];
      std::vector<unsigned char>& bytes = originals[order[i]];
      bytes.resize(piece.length);
      if (io == DiskIo::ok) {
        std::memcpy(bytes.data(), joined.data() + (piece.start - joint.start), piece.length);
        continue;
      }
      // Alone, or again one by one where the joined read failed: a place
      // that cannot be read is left out, not its neighbours.
      readIo[order[i]] = disk_.read(piece.start, bytes.data(), piece.length);
      noteOutcome(watch.reads, readIo[order[i]], piece.start);
      if (readIo[order[i]] == DiskIo::gone) return Halt::diskGone;
    }
    from = to;
  }
  std::vector<JournalWrite> taken;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (readIo[i] != DiskIo::ok) continue;
    if (holdsCellsOfThisRun(watch.key, pieces[i].start, originals[i].data(), pieces[i].length, watch.aliases)) continue;
    taken.push_back(JournalWrite{0, pieces[i].start, std::move(originals[i])});
  }
  if (!writer_.save(&taken)) return Halt::journalFailed;
  std::vector<std::uint64_t> written;  // journal numbers, in the order written
  std::vector<bool> writeOk;
  bool gone = false;
  for (JournalWrite& piece : taken) {
    const std::uint64_t length = piece.original.size();
    written.push_back(piece.number);
    const DiskIo io = writer_.writeBack(std::move(piece));
    writeOk.push_back(io == DiskIo::ok);
    if (io == DiskIo::failed) checkEveryMove_ = true;
    gone = io == DiskIo::gone;
    if (gone) break;  // this one may have reached the medium in part
    if (io == DiskIo::ok) moved_ += length;  // a move that did not reach the disk moved nothing
  }
  // The bytes written are the bytes read, and the disk took them through
  // every cache of the system: the place holds its own bytes again. One
  // piece in eight is read back to see that this holds; once one does
  // not, every piece is, and a piece that differs stays pending, to be put
  // back at the end like the units.
  std::vector<unsigned char> check;
  std::vector<std::uint64_t> settled;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const JournalWrite* piece = writer_.pending(written[i]);
    bool same = false;
    if (!gone && (checkEveryMove_ || ++movesSinceCheck_ >= kMoveCheckEvery)) {
      movesSinceCheck_ = 0;
      check.resize(piece->original.size());
      const DiskIo io = disk_.read(piece->address, check.data(), check.size());
      gone = io == DiskIo::gone;
      same = io == DiskIo::ok && check == piece->original;
      if (!same) checkEveryMove_ = true;
    } else {
      same = !gone && writeOk[i];
    }
    if (same) settled.push_back(written[i]);
  }
  writer_.settle(settled);
  return gone ? Halt::diskGone : Halt::none;
}

std::uint64_t Mover::spanHolding(std::uint64_t from, std::uint64_t bytes) const {
  // The end of the span from `from` that holds `bytes` outside the units'
  // places.
  std::uint64_t end = alignDown(from + bytes + unitBytes_ - 1, unitBytes_);
  for (auto it = std::lower_bound(unitStarts_.begin(), unitStarts_.end(), from); it != unitStarts_.end() && *it < end;
       ++it) {
    end += unitBytes_;
  }
  return end;
}

}  // namespace probe
