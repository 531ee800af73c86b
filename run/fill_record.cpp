/*
 * Turns a fill's block count into per-file sizes and writes them as a line-based text record
 * closed by a checksum line. It reads a record back only when the text is whole and names the
 * expected identity. A record's place comes from the file system key and size. Saving scans the
 * state folder, stamps each other record with its time, prunes by age and count, then writes this
 * one.
 */
#include "run/fill_record.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "messages/console_output.h"
#include "platform/platform.h"

namespace {

constexpr const char* kHead = "korvel fill record 1";
constexpr const char* kNamePrefix = "fill-";
constexpr const char* kNameSuffix = ".rec";
// A record of a 64 TB drive holds some 32,000 file lines; anything larger
// is not one of ours.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// FNV-1a over the text, so that a record cut short or edited is found out.
std::uint64_t checksumOf(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::string checkLine(const std::string& body) {
  char line[40];
  // Sixteen zero-padded hex digits give the line a fixed form, which parseFillRecord rebuilds and
  // compares byte for byte.
  std::snprintf(line, sizeof line, "check %016" PRIx64 "\n", checksumOf(body));
  return line;
}

bool isRecordName(const std::string& name) {
  const std::string prefix = kNamePrefix, suffix = kNameSuffix;
  // The name must be longer than prefix and suffix together, so a bare prefix-plus-suffix name is
  // not a record.
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Letters, digits and "-" as they are; anything else as "_" and its hex
// code, so that two keys never share a name.
std::string nameSafe(const std::string& key) {
  std::string safe;
  for (unsigned char c : key) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-') {
      safe.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      // A space becomes _20 and an underscore _5F. Since "_" itself is always escaped, each output
      // reads back one way only.
      std::snprintf(escaped, sizeof escaped, "_%02X", c);
      safe += escaped;
    }
  }
  return safe;
}

void tellDamaged(const std::string& fileName) {
  const std::string line = "korvel: the record of an earlier fill, " + fileName +
                           " in the state folder, is damaged and is ignored\n";
  printNotice(line.c_str());
}

std::optional<FillRecord> readRecord(const std::string& fileName, const std::string& identity, bool* damaged) {
  *damaged = false;
  std::string text;
  // A file that cannot be read gives no record but is not counted as damaged; only text that fails
  // to parse sets *damaged.
  if (!platform::readStateFile(fileName, kMaxRecordBytes, &text)) return std::nullopt;
  std::optional<FillRecord> record = parseFillRecord(text, identity);
  *damaged = !record;
  return record;
}

}  // namespace

FillRecord fillRecordFor(std::uint32_t blocks, std::int64_t now) {
  FillRecord record;
  record.blocks = blocks;
  record.writtenAt = now;
  // 5000 blocks give files of 2048, 2048 and 904; 0 blocks give no files.
  for (std::uint32_t left = blocks; left > 0;) {
    const std::uint32_t file = std::min<std::uint32_t>(left, 2048);
    record.fileMiB.push_back(file);
    left -= file;
  }
  return record;
}

std::string fillRecordText(const std::string& identity, const FillRecord& record) {
  std::string body = std::string(kHead) + "\n";
  body += "file system " + identity + "\n";
  body += "written " + std::to_string(record.writtenAt) + "\n";
  body += "files " + std::to_string(record.fileMiB.size()) + " MiB " + std::to_string(record.blocks) + "\n";
  for (std::size_t i = 0; i < record.fileMiB.size(); ++i) {
    body += "file " + std::to_string(i + 1) + " " + std::to_string(record.fileMiB[i]) + "\n";
  }
  // The checksum covers every line before it, so the whole body is built before the check line is
  // appended.
  return body + checkLine(body);
}

std::optional<FillRecord> parseFillRecord(const std::string& text, const std::string& identity) {
  // The last "check " is taken and must start a line. The rest of the text must then equal the
  // check line rebuilt from the body, so trailing text or an edited body fails.
  const std::size_t checkAt = text.rfind("check ");
  if (checkAt == std::string::npos || (checkAt != 0 && text[checkAt - 1] != '\n')) return std::nullopt;
  const std::string body = text.substr(0, checkAt);
  if (text.compare(checkAt, std::string::npos, checkLine(body)) != 0) return std::nullopt;

  std::istringstream lines(body);
  std::string line;
  if (!std::getline(lines, line) || line != kHead) return std::nullopt;
  if (!std::getline(lines, line) || line != "file system " + identity) return std::nullopt;
  FillRecord record;
  long long written = 0;
  char rest = 0;
  // The trailing %c matches only if text follows the number, so a count of exactly 1 means the
  // line ended there.
  if (!std::getline(lines, line) || std::sscanf(line.c_str(), "written %lld%c", &written, &rest) != 1) {
    return std::nullopt;
  }
  record.writtenAt = written;
  unsigned long files = 0, total = 0;
  if (!std::getline(lines, line) || std::sscanf(line.c_str(), "files %lu MiB %lu%c", &files, &total, &rest) != 2 ||
      total > UINT32_MAX || files != (total + 2047) / 2048) {
    return std::nullopt;
  }
  std::uint64_t sum = 0;
  for (unsigned long i = 1; i <= files; ++i) {
    unsigned long index = 0, mib = 0;
    if (!std::getline(lines, line) || std::sscanf(line.c_str(), "file %lu %lu%c", &index, &mib, &rest) != 2 ||
        index != i || mib == 0 || mib > 2048 || (i < files && mib != 2048)) {
      return std::nullopt;
    }
    record.fileMiB.push_back(static_cast<std::uint32_t>(mib));
    sum += mib;
  }
  // Any further line, or sizes that do not add up to the total, rejects the record.
  if (std::getline(lines, line) || sum != total) return std::nullopt;
  record.blocks = static_cast<std::uint32_t>(total);
  return record;
}

std::vector<std::string> fillRecordsToPrune(std::vector<FillRecordStamp> stamps, std::int64_t now) {
  // Newest first; the oldest beyond the bound go, as do those too old.
  std::stable_sort(stamps.begin(), stamps.end(),
                   [](const FillRecordStamp& a, const FillRecordStamp& b) { return a.writtenAt > b.writtenAt; });
  std::vector<std::string> pruned;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    // One place is left for the record about to be saved.
    if (i + 1 >= kFillRecordsKept || stamps[i].writtenAt < now - kFillRecordMaxAgeSeconds) {
      pruned.push_back(stamps[i].fileName);
    }
  }
  return pruned;
}

FillRecordPlace fillRecordPlace(const char* driveRoot) {
  FillRecordPlace place;
  const std::string key = platform::fileSystemKey(driveRoot);
  platform::DiskCounts counts;
  // Without a key or a size the place stays empty, and load, save and drop then do nothing.
  if (key.empty() || !platform::diskFreeSpace(driveRoot, &counts)) return place;
  const std::uint64_t bytes = std::uint64_t{counts.sectorsPerCluster} * counts.bytesPerSector * counts.totalClusters;
  place.identity = key + " " + std::to_string(bytes);
  // The raw key goes into the identity checked inside the record; only the file name uses its
  // escaped form.
  place.fileName = kNamePrefix + nameSafe(key) + "-" + std::to_string(bytes) + kNameSuffix;
  return place;
}

std::optional<FillRecord> loadFillRecord(const FillRecordPlace& place) {
  if (place.fileName.empty()) return std::nullopt;
  bool damaged = false;
  std::optional<FillRecord> record = readRecord(place.fileName, place.identity, &damaged);
  if (damaged) tellDamaged(place.fileName);
  return record;
}

std::optional<FillRecord> saveFillRecord(const FillRecordPlace& place, std::uint32_t blocks, std::int64_t now) {
  if (place.fileName.empty() || blocks == 0) return std::nullopt;
  std::vector<FillRecordStamp> stamps;
  for (const std::string& name : platform::stateFileNames()) {
    // This file system's own record is left out: it is overwritten below rather than pruned.
    if (!isRecordName(name) || name == place.fileName) continue;
    std::string text;
    FillRecordStamp stamp{name, 0};
    if (platform::readStateFile(name, kMaxRecordBytes, &text)) {
      // Another file system's record: its own identity line is taken as it
      // stands, since only its time matters here.
      const std::size_t start = text.find("\nfile system ");
      const std::size_t end = start == std::string::npos ? start : text.find('\n', start + 1);
      if (end != std::string::npos) {
        // 13 is the length of "\nfile system ". The identity runs from there to the line's end, so
        // each record is checked against its own identity line.
        if (const std::optional<FillRecord> other = parseFillRecord(text, text.substr(start + 13, end - start - 13))) {
          stamp.writtenAt = other->writtenAt;
        }
      }
    }
    // A record that cannot be read or parsed keeps time 0 and is still listed, so pruning can
    // remove it.
    stamps.push_back(stamp);
  }
  for (const std::string& name : fillRecordsToPrune(stamps, now)) platform::removeStateFile(name);

  FillRecord record = fillRecordFor(blocks, now);
  const platform::OutputWrite written = platform::writeStateFile(place.fileName, fillRecordText(place.identity, record));
  if (!written.ok) {
    const std::string line = "korvel: cannot keep the record of this fill in the state folder (" + written.reason +
                             "): a later run cannot tell data files that go missing\n";
    printNotice(line.c_str());
    return std::nullopt;
  }
  return record;
}

void dropFillRecord(const FillRecordPlace& place) {
  if (place.fileName.empty()) return;
  if (!platform::removeStateFile(place.fileName)) {
    const std::string line = "korvel: cannot remove the record of the earlier fill, " + place.fileName +
                             " in the state folder: a later run may take the data files now removed for lost ones\n";
    printNotice(line.c_str());
  }
}
