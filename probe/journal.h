// The journal: the disk's own bytes, kept on another device for as long as
// the probe has them overwritten. A file format of its own (version 1):
//
//   header  "KRVPRBJ1", u32 version, u64 disk bytes, u32 sector bytes,
//           u64 run key, u64 hash of the disk's first MiB before the probe,
//           text disk name, text disk identity, u64 checksum of the header
//   write   'W', u64 number, u64 address, u32 length, the original bytes,
//           u64 checksum of the record
//   restore 'R', u64 number of a write record, u64 checksum
//
// Numbers are little-endian, a text is a u32 length and its bytes. A write
// record is appended and synced before its bytes are written to the disk;
// a restore record follows once the original bytes have been written back
// and read back unchanged. A record cut short (the process ended while it
// was being appended) is the file's end: its write never reached the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe/probe_disk.h"

namespace probe {

constexpr std::uint64_t kFirstBytesHashed = 1u << 20;

struct JournalHeader {
  std::uint64_t diskBytes = 0;
  std::uint32_t sectorBytes = 0;
  std::uint64_t key = 0;
  std::uint64_t firstMiBHash = 0;
  std::string name;
  std::string identity;
};

struct JournalWrite {
  std::uint64_t number = 0;
  std::uint64_t address = 0;
  std::vector<unsigned char> original;
};

struct JournalContent {
  JournalHeader header;
  std::vector<JournalWrite> writes;     // in the order they were written
  std::vector<std::uint64_t> restored;  // numbers of write records restored
};

// False when the text is no journal of this format (a cut-short record at
// the end is not a fault).
[[nodiscard]] bool parseJournal(const std::string& text, JournalContent* content);

// Appends records to a sink. Each append goes to the sink at once; sync()
// makes them durable.
class JournalWriter {
 public:
  explicit JournalWriter(JournalSink* sink) : sink_(sink) {}
  [[nodiscard]] bool begin(const JournalHeader& header);
  // Appends a write record and returns its number (0 when the append failed).
  [[nodiscard]] std::uint64_t recordWrite(std::uint64_t address, const unsigned char* original, std::size_t length);
  // Appends a write record for every place (address and original), in
  // order, in one append, and numbers the places; false when the append
  // failed (the places keep number 0 then). A batch of places is one
  // system call, not one each.
  [[nodiscard]] bool recordWrites(std::vector<JournalWrite>* places);
  // A restore record that does not reach the journal only means that the
  // place is put back once more later, to the same bytes.
  [[nodiscard]] bool recordRestored(std::uint64_t number);
  // A restore record for each number, in one append.
  [[nodiscard]] bool recordRestored(const std::vector<std::uint64_t>& numbers);
  [[nodiscard]] bool sync();
  // Continues numbering after the records of a journal read back.
  void continueAfter(const JournalContent& content);

 private:
  JournalSink* sink_;
  std::uint64_t next_ = 1;
};

// The hash of the first MiB (or all of a smaller disk) as the journal keeps it.
[[nodiscard]] std::uint64_t firstBytesHash(const unsigned char* bytes, std::size_t length);

}  // namespace probe
