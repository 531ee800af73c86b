// The journal file: what was appended reads back, a record cut short by
// the end of the process is no fault, a damaged header is refused; and it
// is only taken for the disk it was written for.
#include <gtest/gtest.h>

#include <vector>

#include "memory_disk.h"
#include "probe/cell.h"
#include "probe/journal.h"
#include "probe/restore.h"

namespace {

using probe_test::MemoryJournal;

probe::JournalHeader header() {
  probe::JournalHeader h;
  h.diskBytes = 64u << 20;
  h.sectorBytes = 512;
  h.key = 0xABCDEF;
  h.firstMiBHash = 42;
  h.name = "/dev/sdz";
  h.identity = "Maker Stick 64 serial 0001";
  return h;
}

TEST(Journal, ReadsBackWhatWasWritten) {
  MemoryJournal sink;
  probe::JournalWriter writer(&sink);
  ASSERT_TRUE(writer.begin(header()));
  std::vector<unsigned char> first(4096, 0x11), second(1024, 0x22);
  const std::uint64_t one = writer.recordWrite(8192, first.data(), first.size());
  const std::uint64_t two = writer.recordWrite(0, second.data(), second.size());
  ASSERT_TRUE(writer.recordRestored(one));

  probe::JournalContent content;
  ASSERT_TRUE(probe::parseJournal(sink.text, &content));
  EXPECT_EQ(content.header.identity, header().identity);
  EXPECT_EQ(content.header.name, "/dev/sdz");
  EXPECT_EQ(content.header.key, 0xABCDEFu);
  ASSERT_EQ(content.writes.size(), 2u);
  EXPECT_EQ(content.writes[0].address, 8192u);
  EXPECT_EQ(content.writes[0].original, first);
  EXPECT_EQ(content.writes[1].original, second);
  const auto pending = probe::pendingWrites(content);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]->number, two);

  // Cut anywhere inside the last record: the records before it stand.
  const std::size_t restoreRecord = 1 + 8 + 8;
  for (std::size_t cut = 1; cut <= restoreRecord + 1024 + 8; cut += 7) {
    const std::string torn = sink.text.substr(0, sink.text.size() - restoreRecord - (cut > restoreRecord ? cut : 0));
    probe::JournalContent partial;
    ASSERT_TRUE(probe::parseJournal(torn, &partial));
    EXPECT_TRUE(partial.restored.empty());
  }
  // A damaged byte in a record ends the journal there.
  std::string damaged = sink.text;
  damaged[damaged.size() - restoreRecord - 100] ^= 1;
  ASSERT_TRUE(probe::parseJournal(damaged, &content));
  EXPECT_EQ(content.writes.size(), 1u);
  // A damaged header is no journal.
  damaged = sink.text;
  damaged[20] ^= 1;
  EXPECT_FALSE(probe::parseJournal(damaged, &content));
  EXPECT_FALSE(probe::parseJournal("not a journal", &content));
}

// Records appended a batch at a time are the same bytes as one by one,
// numbered on from the records before them; a batch the journal refuses
// gets no numbers and takes none.
TEST(Journal, ABatchOfRecordsIsTheRecordsOneByOne) {
  std::vector<probe::JournalWrite> places;
  for (std::uint64_t i = 0; i < 5; ++i) {
    places.push_back(probe::JournalWrite{0, i * 12288, std::vector<unsigned char>(512 << i, static_cast<unsigned char>(i))});
  }
  MemoryJournal single, batched;
  probe::JournalWriter one(&single), many(&batched);
  ASSERT_TRUE(one.begin(header()));
  ASSERT_TRUE(many.begin(header()));
  ASSERT_EQ(one.recordWrite(4096, places[0].original.data(), 512), 1u);
  ASSERT_EQ(many.recordWrite(4096, places[0].original.data(), 512), 1u);
  for (const probe::JournalWrite& place : places) {
    ASSERT_NE(one.recordWrite(place.address, place.original.data(), place.original.size()), 0u);
  }
  ASSERT_TRUE(one.recordRestored(4));
  ASSERT_TRUE(one.recordRestored(2));

  batched.failAppends = true;
  std::vector<probe::JournalWrite> refused = places;
  EXPECT_FALSE(many.recordWrites(&refused));
  for (const probe::JournalWrite& place : refused) EXPECT_EQ(place.number, 0u);
  batched.failAppends = false;
  const std::size_t appendsBefore = batched.appends;
  ASSERT_TRUE(many.recordWrites(&places));
  ASSERT_TRUE(many.recordRestored(std::vector<std::uint64_t>{4, 2}));
  EXPECT_EQ(batched.appends, appendsBefore + 2);
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i].number, i + 2);
  EXPECT_EQ(batched.text, single.text);
  // Nothing to record appends nothing.
  std::vector<probe::JournalWrite> none;
  EXPECT_TRUE(many.recordWrites(&none));
  EXPECT_TRUE(many.recordRestored(std::vector<std::uint64_t>{}));
  EXPECT_EQ(batched.appends, appendsBefore + 2);
}

TEST(Journal, FitsOnlyItsOwnDisk) {
  std::vector<unsigned char> head(1 << 20);
  for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<unsigned char>(i * 7 + i / 4096);
  probe::JournalContent content;
  content.header = header();
  content.header.firstMiBHash = probe::firstBytesHash(head.data(), head.size());
  // The probe wrote a unit at 4096 after keeping the bytes there.
  content.writes.push_back(probe::JournalWrite{1, 4096, std::vector<unsigned char>(head.begin() + 4096,
                                                                                  head.begin() + 8192)});
  std::vector<unsigned char> now = head;
  probe::makeCells(content.header.key, 1, 4096, now.data() + 4096, 4096);
  const std::uint64_t bytes = content.header.diskBytes;
  const std::string& identity = content.header.identity;

  EXPECT_TRUE(probe::journalFitsDisk(content, bytes, identity, now.data(), now.size()));
  EXPECT_FALSE(probe::journalFitsDisk(content, bytes + 512, identity, now.data(), now.size()));
  EXPECT_FALSE(probe::journalFitsDisk(content, bytes, identity + "2", now.data(), now.size()));
  std::vector<unsigned char> changed = now;
  changed[9000] ^= 1;
  EXPECT_FALSE(probe::journalFitsDisk(content, bytes, identity, changed.data(), changed.size()));
  // A disk that wraps put a unit written far away into its head: the bytes
  // kept for that unit's address are the head's own.
  content.writes.push_back(probe::JournalWrite{2, 48u << 20, std::vector<unsigned char>(head.begin() + 65536,
                                                                                        head.begin() + 69632)});
  probe::makeCells(content.header.key, 2, 48u << 20, now.data() + 65536, 4096);
  EXPECT_TRUE(probe::journalFitsDisk(content, bytes, identity, now.data(), now.size()));
  now[70000] ^= 1;
  EXPECT_FALSE(probe::journalFitsDisk(content, bytes, identity, now.data(), now.size()));
}

}  // namespace
