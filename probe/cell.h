// The probe's test data. A unit of 4 KiB is made of 512-byte cells, each of
// which names itself: a marker, the run's random key, the byte address it
// was written to, the round, bytes drawn from key and address, and a
// checksum. Every cell can be told apart from anything else a disk may hold,
// also where a disk has shifted it by a sector count, and a cell found at
// another address says where it was written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace probe {

constexpr std::size_t kCellBytes = 512;

// Fills length bytes (a multiple of kCellBytes) with the cells for the
// address given.
void makeCells(std::uint64_t key, std::uint32_t round, std::uint64_t address, unsigned char* out,
               std::size_t length);

enum class CellKind {
  ours,      // this run's cell, written to this address
  alias,     // this run's cell, written to another address (CellReading::address)
  foreign,   // a cell of another run (another key)
  zeros,     // all bytes 0x00
  ones,      // all bytes 0xFF
  other,     // anything else
};

struct CellReading {
  CellKind kind = CellKind::other;
  std::uint64_t address = 0;  // ours, alias: where the cell was written
  std::uint32_t round = 0;
};

// What a cell read at `at` holds, for the run with this key.
CellReading readCell(std::uint64_t key, std::uint64_t at, const unsigned char* cell);

// A checksum of bytes (64 bits; not for secrets).
std::uint64_t hashBytes(const void* bytes, std::size_t length, std::uint64_t seed = 0);

}  // namespace probe
