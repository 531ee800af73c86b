/*
 * Builds and recognises the probe's self-describing cells: makeCells writes each cell's fields as
 * little-endian 64-bit words with put64 and seals it with hashBytes seeded by the run key, and
 * readCell reverses this with get64, checking the marker, then the checksum under the key stored
 * in the cell, and only then comparing key and address with the caller's.
 */
#include "probe/cell.h"

#include <cstring>

namespace probe {
namespace {

constexpr std::uint64_t kMarker = 0x4C4C4543564B524BULL;  // "KRKVCELL" little-endian
constexpr std::size_t kChecksumAt = kCellBytes - 8;

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

void put64(unsigned char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

bool allBytes(const unsigned char* cell, unsigned char value) {
  // Every byte equals the next one and the first is `value`: one compare
  // of the cell with itself a byte further on, not a loop a byte at a
  // time. Every cell of every piece moved is looked at.
  return cell[0] == value && std::memcmp(cell, cell + 1, kCellBytes - 1) == 0;
}

}  // namespace

std::uint64_t hashBytes(const void* bytes, std::size_t length, std::uint64_t seed) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::uint64_t state = mix(seed ^ 0x9E3779B97F4A7C15ULL ^ length);
  std::size_t i = 0;
  // Whole 8-byte words are folded in one at a time; the up to 7 bytes left over are gathered
  // little-endian into tail, so a length of 13 folds one word and a 5-byte tail.
  for (; i + 8 <= length; i += 8) state = mix(state ^ get64(data + i)) + 0x632BE59BD9B4E019ULL;
  std::uint64_t tail = 0;
  for (std::size_t j = length; j > i; --j) tail = (tail << 8) | data[j - 1];
  return mix(state ^ tail ^ (length << 1));
}

void makeCells(std::uint64_t key, std::uint32_t round, std::uint64_t address, unsigned char* out,
               std::size_t length) {
  // Only whole cells are written; bytes past the last multiple of kCellBytes are left as they
  // were.
  for (std::size_t offset = 0; offset + kCellBytes <= length; offset += kCellBytes) {
    unsigned char* cell = out + offset;
    const std::uint64_t at = address + offset;
    put64(cell, kMarker);
    put64(cell + 8, key);
    put64(cell + 16, at);
    put64(cell + 24, round);
    // The filler depends on key and address alone, so the round changes only its own field and the
    // checksum.
    std::uint64_t filler = mix(key ^ mix(at));
    for (std::size_t i = 32; i < kChecksumAt; i += 8) {
      filler = mix(filler + 0x9E3779B97F4A7C15ULL);
      put64(cell + i, filler);
    }
    put64(cell + kChecksumAt, hashBytes(cell, kChecksumAt, key));
  }
}

CellReading readCell(std::uint64_t key, std::uint64_t at, const unsigned char* cell) {
  CellReading reading;
  if (get64(cell) == kMarker) {
    const std::uint64_t cellKey = get64(cell + 8);
    // The checksum is checked under the key held in the cell, so an intact cell of another run
    // still passes and is reported foreign rather than other.
    if (get64(cell + kChecksumAt) == hashBytes(cell, kChecksumAt, cellKey)) {
      if (cellKey != key) {
        reading.kind = CellKind::foreign;
        return reading;
      }
      reading.address = get64(cell + 16);
      reading.round = static_cast<std::uint32_t>(get64(cell + 24));
      reading.kind = reading.address == at ? CellKind::ours : CellKind::alias;
      return reading;
    }
  }
  // A cell that fails the marker or checksum test, this run's included, is classed only by these
  // two fills and is otherwise other.
  if (allBytes(cell, 0x00)) {
    reading.kind = CellKind::zeros;
  } else if (allBytes(cell, 0xFF)) {
    reading.kind = CellKind::ones;
  }
  return reading;
}

}  // namespace probe
