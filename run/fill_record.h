// The record of a fill, kept on this machine in the user's state folder
// (never on the drive, which gets nothing but its data files): which file
// system was filled and how much of the data set each data file holds. A
// later run on the same file system learns from it that data files went
// missing or shrank, which the drive alone cannot tell: a data set without
// its first file looks like a drive never filled, one without its last
// files like a shorter set that passes.
//
// One record per file system, named after its identity (UUID or volume
// serial, and its size), written whole or not at all. Saving one prunes
// the others: those older than kFillRecordMaxAgeSeconds and all but the
// newest kFillRecordsKept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FillRecord {
  std::uint32_t blocks = 0;            // MiB the fill left on the drive
  std::vector<std::uint32_t> fileMiB;  // per data file from KRV00001.BIN on
  std::int64_t writtenAt = 0;          // seconds since 1970, UTC
};

constexpr std::size_t kFillRecordsKept = 64;
constexpr std::int64_t kFillRecordMaxAgeSeconds = std::int64_t{3} * 366 * 24 * 3600;

// Where the record of a drive's file system lives: its name in the state
// folder and the identity it must hold. An empty name: the file system
// cannot be told apart from others, and no record is kept or read.
struct FillRecordPlace {
  std::string fileName;
  std::string identity;  // "<key> <bytes>"
};

FillRecordPlace fillRecordPlace(const char* driveRoot);

// The record of this file system; nothing when there is none, and nothing
// for a record that is damaged or belongs to another file system, which is
// told with one line on standard error.
std::optional<FillRecord> loadFillRecord(const FillRecordPlace& place);

// The record of a fill that left `blocks` MiB on the drive, replacing this
// file system's earlier one; others are pruned. A record that cannot be
// written is told with one line on standard error; the run goes on.
std::optional<FillRecord> saveFillRecord(const FillRecordPlace& place, std::uint32_t blocks, std::int64_t now);

// Before the data files are removed: a later run must not take their
// absence for a loss.
void dropFillRecord(const FillRecordPlace& place);

// The record as text, and back; nothing for text that is not a whole,
// unchanged record of that identity.
std::string fillRecordText(const std::string& identity, const FillRecord& record);
std::optional<FillRecord> parseFillRecord(const std::string& text, const std::string& identity);

// The record of a fill of `blocks` MiB: 2048 MiB per file, the last the rest.
FillRecord fillRecordFor(std::uint32_t blocks, std::int64_t now);

// Of the records found (name and time written, 0 for a damaged one), those
// to remove before one more is saved.
struct FillRecordStamp {
  std::string fileName;
  std::int64_t writtenAt = 0;
};
std::vector<std::string> fillRecordsToPrune(std::vector<FillRecordStamp> stamps, std::int64_t now);
