// The probe's journal, read back from a file that may be damaged or cut
// anywhere: the reader never reads past the text, and what it takes in
// written out again reads back the same.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "probe/journal.h"
#include "probe/restore.h"

namespace {

class TextSink : public probe::JournalSink {
 public:
  bool append(const void* bytes, std::size_t length) override {
    text.append(static_cast<const char*>(bytes), length);
    return true;
  }
  bool sync() override { return true; }
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  probe::JournalContent content;
  if (!probe::parseJournal(text, &content)) return 0;
  FUZZ_CHECK(probe::pendingWrites(content).size() <= content.writes.size());

  TextSink sink;
  probe::JournalWriter writer(&sink);
  FUZZ_CHECK(writer.begin(content.header));
  for (const probe::JournalWrite& write : content.writes) {
    FUZZ_CHECK(writer.recordWrite(write.address, write.original.data(), write.original.size()) != 0);
  }
  for (std::uint64_t number : content.restored) FUZZ_CHECK(writer.recordRestored(number));
  probe::JournalContent again;
  FUZZ_CHECK(probe::parseJournal(sink.text, &again));
  FUZZ_CHECK(again.header.diskBytes == content.header.diskBytes && again.header.key == content.header.key &&
             again.header.name == content.header.name && again.header.identity == content.header.identity &&
             again.header.firstMiBHash == content.header.firstMiBHash);
  FUZZ_CHECK(again.writes.size() == content.writes.size() && again.restored == content.restored);
  for (std::size_t i = 0; i < again.writes.size(); ++i) {
    FUZZ_CHECK(again.writes[i].address == content.writes[i].address);
    FUZZ_CHECK(again.writes[i].original == content.writes[i].original);
  }
  return 0;
}
