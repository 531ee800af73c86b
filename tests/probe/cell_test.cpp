// Test cells tell themselves from everything else a disk may give back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "probe/cell.h"

namespace {

using probe::CellKind;
using probe::kCellBytes;

// Every cell in these tests is made and read under this one key; the other run's cells use kKey ^
// 1, so they differ from this run's only by the key.
constexpr std::uint64_t kKey = 0x1234567890ABCDEFULL;

TEST(Cell, ReadingsOfWhatADiskGivesBack) {
  // One 4096-byte unit of round 2 made for address 1 MiB; the rows below read cells at offsets
  // inside it, so readCell must report the address each cell was made for.
  std::vector<unsigned char> unit(4096);
  probe::makeCells(kKey, 2, 1 << 20, unit.data(), unit.size());
  std::vector<unsigned char> otherRun(512);
  probe::makeCells(kKey ^ 1, 2, 1 << 20, otherRun.data(), otherRun.size());
  // A copy of the unit's first 512 bytes with a single bit changed must read as other, not as
  // ours.
  std::vector<unsigned char> zeros(512, 0x00), ones(512, 0xFF), flipped(unit.begin(), unit.begin() + 512);
  flipped[100] ^= 0x04;

  struct Row {
    const char* what;
    const unsigned char* cell;
    std::uint64_t at;
    CellKind kind;
    std::uint64_t address;
  } rows[] = {
      {"own cell", unit.data(), 1 << 20, CellKind::ours, 1 << 20},
      {"third cell", unit.data() + 3 * kCellBytes, (1 << 20) + 3 * kCellBytes, CellKind::ours,
       (1 << 20) + 3 * kCellBytes},
      {"read elsewhere", unit.data() + kCellBytes, 7 * kCellBytes, CellKind::alias, (1 << 20) + kCellBytes},
      {"shifted by a sector", unit.data() + kCellBytes, 1 << 20, CellKind::alias, (1 << 20) + kCellBytes},
      {"another run", otherRun.data(), 1 << 20, CellKind::foreign, 0},
      {"zeros", zeros.data(), 1 << 20, CellKind::zeros, 0},
      {"ones", ones.data(), 1 << 20, CellKind::ones, 0},
      {"one bit off", flipped.data(), 1 << 20, CellKind::other, 0},
  };
  // Kind is checked for every row, but address and round only for ours and alias.
  for (const Row& row : rows) {
    const probe::CellReading reading = probe::readCell(kKey, row.at, row.cell);
    EXPECT_EQ(reading.kind, row.kind) << row.what;
    if (row.kind == CellKind::ours || row.kind == CellKind::alias) {
      EXPECT_EQ(reading.address, row.address) << row.what;
      EXPECT_EQ(reading.round, 2u) << row.what;
    }
  }
}

// Two rounds, or two places, never give the same bytes: stale data of an
// earlier round cannot pass for this one.
TEST(Cell, RoundsAndPlacesDiffer) {
  // Buffer a differs from b only in round and from c only in address.
  std::vector<unsigned char> a(512), b(512), c(512);
  probe::makeCells(kKey, 1, 4096, a.data(), 512);
  probe::makeCells(kKey, 2, 4096, b.data(), 512);
  probe::makeCells(kKey, 1, 8192, c.data(), 512);
  EXPECT_NE(std::memcmp(a.data(), b.data(), 512), 0);
  EXPECT_NE(std::memcmp(a.data(), c.data(), 512), 0);
  // The round is read back from b at b's own address.
  EXPECT_EQ(probe::readCell(kKey, 4096, b.data()).round, 2u);
}

}  // namespace
