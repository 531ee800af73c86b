/*
 * Writes and reads the probe's journal: a checksummed header followed by write records ('W',
 * number, address, length, original bytes) and restore records ('R', number), every field
 * little-endian and each checksum a hashBytes over the record's own bytes. JournalWriter builds
 * records into a string and gives each batch to its sink in one append; numbers come from next_,
 * which continueAfter raises past those of a journal already read. parseJournal goes the other
 * way, with Reader doing every bounded read.
 */
#include "probe/journal.h"

#include <algorithm>
#include <cstring>

#include "probe/cell.h"

namespace probe {
namespace {

constexpr char kMagic[8] = {'K', 'R', 'V', 'P', 'R', 'B', 'J', '1'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kHeaderSeed = 0x4A524E4C48454144ULL;
constexpr std::uint64_t kRecordSeed = 0x4A524E4C5245434FULL;
// A single record never holds more than this: anything longer is a damaged file.
constexpr std::uint32_t kLongestRecord = 256u << 20;

// Lowest byte first: put(out, 0x0102, 2) appends 0x02 then 0x01, which Reader::get rebuilds by
// reading the bytes back from the highest.
void put(std::string* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

void putText(std::string* out, const std::string& text) {
  put(out, text.size(), 4);
  out->append(text);
}

// The checksum covers everything appended since `from`, the record's type byte included, and its 8
// bytes follow right after.
void putChecksum(std::string* out, std::size_t from, std::uint64_t seed) {
  put(out, hashBytes(out->data() + from, out->size() - from, seed), 8);
}

// A write record's bytes around the original ones.
constexpr std::size_t kWriteRecordFrame = 1 + 8 + 8 + 4 + 8;

void putWriteRecord(std::string* out, std::uint64_t number, std::uint64_t address, const unsigned char* original,
                    std::size_t length) {
  const std::size_t from = out->size();
  out->push_back('W');
  put(out, number, 8);
  put(out, address, 8);
  put(out, length, 4);
  out->append(reinterpret_cast<const char*>(original), length);
  putChecksum(out, from, kRecordSeed);
}

// Reads fields from a journal's text; every read fails once past the end.
struct Reader {
  const std::string& text;
  std::size_t at = 0;
  bool ok = true;

  std::uint64_t get(int bytes) {
    // Once ok is false, every later read returns 0 and leaves `at` where it is, so a caller can
    // read several fields and test ok once.
    if (!ok || text.size() - at < static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(text[at + i]);
    at += bytes;
    return value;
  }
  bool take(std::size_t length, std::string* out) {
    if (!ok || text.size() - at < length) return ok = false;
    out->assign(text, at, length);
    at += length;
    return true;
  }
  bool checksum(std::size_t from, std::uint64_t seed) {
    // The stored checksum must come right after the bytes it covers: it is compared with a hash
    // from `from` up to where the reader stood before taking those 8 bytes.
    const std::size_t end = at;
    const std::uint64_t stored = get(8);
    return ok && stored == hashBytes(text.data() + from, end - from, seed);
  }
};

}  // namespace

std::uint64_t firstBytesHash(const unsigned char* bytes, std::size_t length) {
  return hashBytes(bytes, length, kFirstBytesHashed);
}

bool JournalWriter::begin(const JournalHeader& header) {
  std::string out(kMagic, sizeof kMagic);
  put(&out, kVersion, 4);
  put(&out, header.diskBytes, 8);
  put(&out, header.sectorBytes, 4);
  put(&out, header.key, 8);
  put(&out, header.firstMiBHash, 8);
  putText(&out, header.name);
  putText(&out, header.identity);
  putChecksum(&out, 0, kHeaderSeed);
  return sink_->append(out.data(), out.size());
}

std::uint64_t JournalWriter::recordWrite(std::uint64_t address, const unsigned char* original,
                                         std::size_t length) {
  const std::uint64_t number = next_;
  std::string out;
  out.reserve(length + kWriteRecordFrame);
  putWriteRecord(&out, number, address, original, length);
  // On a failed append next_ is left as it was and 0 is returned, so the next record is given the
  // same number.
  if (!sink_->append(out.data(), out.size())) return 0;
  ++next_;
  return number;
}

bool JournalWriter::recordWrites(std::vector<JournalWrite>* places) {
  std::string out;
  std::size_t bytes = 0;
  // Sized up front so the whole batch is built in one buffer and offered to the sink in a single
  // append call.
  for (const JournalWrite& place : *places) bytes += place.original.size() + kWriteRecordFrame;
  out.reserve(bytes);
  std::uint64_t number = next_;
  for (const JournalWrite& place : *places) {
    putWriteRecord(&out, number++, place.address, place.original.data(), place.original.size());
  }
  // An empty list appends nothing and succeeds.
  if (!places->empty() && !sink_->append(out.data(), out.size())) return false;
  // Numbers are given to the places only after the append went through, in the same order and from
  // the same next_ as the records, so the k-th place gets next_ plus k; on failure neither the
  // places nor next_ change.
  for (JournalWrite& place : *places) place.number = next_++;
  return true;
}

bool JournalWriter::recordRestored(std::uint64_t number) { return recordRestored(std::vector<std::uint64_t>{number}); }

bool JournalWriter::recordRestored(const std::vector<std::uint64_t>& numbers) {
  if (numbers.empty()) return true;
  std::string out;
  for (const std::uint64_t number : numbers) {
    const std::size_t from = out.size();
    out.push_back('R');
    put(&out, number, 8);
    putChecksum(&out, from, kRecordSeed);
  }
  return sink_->append(out.data(), out.size());
}

bool JournalWriter::sync() { return sink_->sync(); }

void JournalWriter::continueAfter(const JournalContent& content) {
  // The maximum is taken rather than the last, so records in any order work: with writes numbered
  // 3 and 7, next_ becomes at least 8.
  for (const JournalWrite& write : content.writes) next_ = std::max(next_, write.number + 1);
}

bool parseJournal(const std::string& text, JournalContent* content) {
  *content = JournalContent{};
  Reader reader{text};
  std::string magic;
  if (!reader.take(sizeof kMagic, &magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) {
    return false;
  }
  if (reader.get(4) != kVersion) return false;
  JournalHeader& header = content->header;
  header.diskBytes = reader.get(8);
  header.sectorBytes = static_cast<std::uint32_t>(reader.get(4));
  header.key = reader.get(8);
  header.firstMiBHash = reader.get(8);
  const std::uint64_t nameLength = reader.get(4);
  // Lengths are bounded before the take, so a damaged length field fails at once instead of asking
  // for a huge string.
  if (nameLength > 4096 || !reader.take(nameLength, &header.name)) return false;
  const std::uint64_t identityLength = reader.get(4);
  if (identityLength > 65536 || !reader.take(identityLength, &header.identity)) return false;
  // The header checksum covers everything from the magic up to here.
  if (!reader.checksum(0, kHeaderSeed)) return false;

  // Records are read until the text ends; the first truncated, damaged or unknown record ends the
  // loop, yet the header and every record before it are kept and the parse still succeeds.
  while (reader.at < text.size()) {
    const std::size_t start = reader.at;
    const char type = text[reader.at++];
    if (type == 'W') {
      JournalWrite write;
      write.number = reader.get(8);
      write.address = reader.get(8);
      const std::uint64_t length = reader.get(4);
      std::string bytes;
      // A field cut off by the end of the text shows as reader.ok false; a length beyond
      // kLongestRecord is treated as damage and ends the loop.
      if (!reader.ok || length > kLongestRecord || !reader.take(length, &bytes)) break;
      if (!reader.checksum(start, kRecordSeed)) break;
      write.original.assign(bytes.begin(), bytes.end());
      content->writes.push_back(std::move(write));
    } else if (type == 'R') {
      const std::uint64_t number = reader.get(8);
      if (!reader.checksum(start, kRecordSeed)) break;
      content->restored.push_back(number);
    } else {
      break;
    }
  }
  return true;
}

}  // namespace probe
