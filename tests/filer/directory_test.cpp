// Listing, deleting and making directories on the far end.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "far_end.h"
#include "frames.h"
#include "memory_line.h"

namespace {

using test::FarEnd;
using test::fs::path;

// Checks listing, deleting and making directories against the FarEnd fixture, which starts
// connected and whose simulated palmtop serves the local folder drive as C:. The tests put real
// files there, send requests through the filer, and compare the entries, the folder afterwards, or
// the log of requests. The last test replaces the simulation with a memory line and scripted
// replies, to feed in records that the simulation does not produce. Names reduces a listing to its
// names, in the order received.
std::vector<std::string> Names(const filer::TFileList& list) {
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.Name);
  return names;
}

TEST_F(FarEnd, EmptyDirectorySendsOneSearchAndOneNext) {
  filer::TFileList list;
  filer.ReadDirectory("C:\\*.*", list);
  EXPECT_TRUE(list.empty());
  // The search request itself brings no entry; the first find-next is what tells that there is
  // none.
  EXPECT_EQ(Functions(), (std::vector<int>{filer::fnFindFirst, filer::fnFindNext}));
}

TEST_F(FarEnd, RootAndSubdirectoryListings) {
  test::fs::create_directories(drive / "DATA");
  test::WriteFile(drive / "DATA" / "NOTES.TXT", "hello");
  test::WriteFile(drive / "README.TXT", "x");
  filer::TFileList list;
  list.push_back({"..", {}});  // what the list holds already stays first
  filer.ReadDirectory("C:\\*.*", list);
  auto names = Names(list);
  EXPECT_EQ(names.front(), "..");
  EXPECT_EQ(names.size(), 3u);
  // Looked up by name, since the order in which a folder's files are listed is not fixed.
  EXPECT_NE(std::find(names.begin(), names.end(), "DATA"), names.end());

  filer::TFileList sub;
  filer.ReadDirectory("C:\\DATA\\*.*", sub);
  // A subdirectory lists "." and ".." where the root has neither. The assertion guards the
  // indexing below.
  ASSERT_EQ(Names(sub), (std::vector<std::string>{".", "..", "NOTES.TXT"}));
  EXPECT_TRUE(sub[0].Object.Attributes().Contains(filer::TFileAttr::ftDirectory));
  EXPECT_EQ(sub[2].Object.Size(), 5);
}

TEST_F(FarEnd, AttributesAndDates) {
  test::fs::create_directories(drive / "SUB");
  test::WriteFile(drive / "RW.TXT", "abc");
  test::WriteFile(drive / "RO.TXT", "abc");
  ::chmod((drive / "RO.TXT").c_str(), 0444);
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so 96 and 6 mean July 1996. Noon keeps the date on
  // the 4th even if summer time shifts the hour.
  when.tm_year = 96;
  when.tm_mon = 6;
  when.tm_mday = 4;
  when.tm_hour = 12;
  utimbuf times{std::mktime(&when), std::mktime(&when)};
  ::utime((drive / "RW.TXT").c_str(), &times);

  filer::TFileList list;
  filer.ReadDirectory("C:\\*.*", list);
  std::map<std::string, filer::TFileObject> by_name;
  // A name missing from the listing yields a default object below, so the comparisons fail instead
  // of the test crashing.
  for (const auto& e : list) by_name[e.Name] = e.Object;
  EXPECT_EQ(by_name["SUB"].Attr, 0x10);
  EXPECT_EQ(by_name["RW.TXT"].Attr, 0x20);
  // 0x20 is the DOS archive bit and 0x01 read-only; the file's 0444 mode adds the latter, giving
  // 0x21.
  EXPECT_EQ(by_name["RO.TXT"].Attr, 0x21);
  EXPECT_EQ(by_name["RW.TXT"].Day(), 4);
  EXPECT_EQ(by_name["RW.TXT"].Month(), 7);
  EXPECT_EQ(by_name["RW.TXT"].Year(), 1996);
}

TEST_F(FarEnd, WildcardsSelectEntries) {
  for (const char* n : {"FOO.TXT", "FOO1.DAT", "BAR.TXT"}) test::WriteFile(drive / n, "");
  filer::TFileList list;
  filer.ReadDirectory("C:\\*.TXT", list);
  auto names = Names(list);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BAR.TXT", "FOO.TXT"}));
  // ReadDirectory appends, so the first result has to go before the second search.
  list.clear();
  // A question mark at the end of the name also matches no character, which is why FOO.TXT is
  // found beside FOO1.DAT.
  filer.ReadDirectory("C:\\FOO?.*", list);
  names = Names(list);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FOO.TXT", "FOO1.DAT"}));
}

TEST_F(FarEnd, DeleteAndMakeDirectory) {
  test::WriteFile(drive / "OLD.TXT", "x");
  EXPECT_TRUE(filer.MakeDirectory("C:\\NEWDIR"));
  EXPECT_TRUE(test::fs::is_directory(drive / "NEWDIR"));
  EXPECT_TRUE(filer.DeleteEntry("C:\\OLD.TXT"));
  EXPECT_FALSE(test::fs::exists(drive / "OLD.TXT"));
  // The same call removes files and empty directories; FULL below is kept because it holds a file.
  EXPECT_TRUE(filer.DeleteEntry("C:\\NEWDIR"));
  EXPECT_FALSE(test::fs::exists(drive / "NEWDIR"));

  // What the palmtop refused is reported as the search after the request shows it.
  test::fs::create_directories(drive / "FULL");
  test::WriteFile(drive / "FULL" / "IN.TXT", "x");
  test::WriteFile(drive / "FILE.TXT", "x");
  EXPECT_FALSE(filer.DeleteEntry("C:\\FULL"));
  EXPECT_FALSE(filer.MakeDirectory("C:\\FILE.TXT"));
  EXPECT_TRUE(filer.MakeDirectory("C:\\FULL")) << "a directory that is there already";
  EXPECT_TRUE(filer.DeleteEntry("C:\\NONE.TXT")) << "nothing of that name is left";
}

TEST_F(FarEnd, ListingWhileNotConnectedSendsNothing) {
  filer.Hangup();
  // Drops the hang-up from the log, so that anything found there later came from the listing.
  sim->ClearRequests();
  filer::TFileList list;
  try {
    filer.ReadDirectory("C:\\*.*", list);
    FAIL();
  } catch (const filer::EFilerException& e) {
    EXPECT_STREQ(e.what(), "No Connection!");
  }
  EXPECT_TRUE(sim->Requests().empty());
}

TEST_F(FarEnd, OverlongPathIsRefusedBeforeSending) {
  EXPECT_THROW((void)filer.MakeDirectory("C:\\" + std::string(2100, 'A')), filer::EFilerException);
  // The three bytes of "C:\" plus 2046 make 2049, one more than the limit; the case above has
  // 2103.
  try {
    (void)filer.DeleteEntry("C:\\" + std::string(2046, 'A'));
    FAIL() << "a 2049-byte path was sent";
  } catch (const filer::EFilerException& e) {
    EXPECT_STREQ(e.what(), "Path too long for the link: 2049 bytes (at most 2048)");
  }
  EXPECT_TRUE(sim->Requests().empty());
}

// Entry records the far end of this project never sends, scripted byte by byte.
TEST(EntryRecords, NamesAndRepliesThatCarryNoEntry) {
  using test::Frame;
  filer::TFiler filer;
  auto line = test::AttachMemoryLine(filer);
  line->replies = {Frame(64, 0, 0, test::Zeros(2))};
  filer.Connect(1);
  line->replies.clear();
  // Fills the whole name field, leaving no room for a closing zero, so the reader has to stop at
  // 14 bytes.
  const test::Bytes name14(14, 'N');
  // The name ends at the first zero, and what follows it in the field must not show up.
  const test::Bytes padded = {'F', 'O', 'O', '.', 'T', 'X', 'T', 0, 'j', 'u', 'n', 'k', 0, 0};
  // Connect used count 0, so these replies run from 1 to 4. The last argument of EntryBody is 1
  // when an entry is present and 0 at the end of the listing.
  line->replies = {Frame(18, 1, 0, test::Zeros(6)),
                   Frame(9, 2, 0, test::EntryBody(test::EntryRecord(0x20, 0, 9, name14), 1)),
                   Frame(9, 3, 0, test::EntryBody(test::EntryRecord(0x20, 0, 9, padded), 1)),
                   Frame(9, 4, 0, test::EntryBody(test::EntryRecord(0, 0, 0, {}), 0))};
  filer::TFileList list;
  filer.ReadDirectory("C:\\*.*", list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{std::string(14, 'N'), "FOO.TXT"}));

  // A find-next answered by a reply to another request delivers nothing.
  line->replies = {Frame(18, 5, 0, test::Zeros(6)), Frame(12, 6, 0, test::BlockBody({}))};
  list.clear();
  try {
    filer.ReadDirectory("C:\\*.*", list);
    FAIL();
  } catch (const filer::EFilerException& e) {
    EXPECT_STREQ(e.what(), "Cannot get directory!");
  }
  EXPECT_TRUE(list.empty());

  // A listing that never ends is cut off at a size no DOS directory reaches.
  line->on_write = [](test::LineState& state) {
    const test::Bytes& request = state.writes.back();
    // The preamble is followed by one start byte, then the function, then the count.
    const uint8_t function = request[filer::kPreamble.size() + 1];
    // Echoed in the reply so that it matches its request, however many there have been.
    const uint8_t count = request[filer::kPreamble.size() + 2];
    const test::Bytes reply =
        function == filer::fnFindNext
            ? Frame(function, count, 0, test::EntryBody(test::EntryRecord(0x20, 0, 1, {'X'}), 1))
            : Frame(function, count, 0, test::Zeros(6));
    state.input.insert(state.input.end(), reply.begin(), reply.end());
    // Keeps tens of thousands of requests from piling up in memory; back() still finds the newest
    // one.
    state.writes.clear();
  };
  try {
    filer.ReadDirectory("C:\\*.*", list);
    FAIL();
  } catch (const filer::EFilerException& e) {
    EXPECT_STREQ(e.what(), "Cannot get directory: the palmtop lists more than 65536 entries");
  }
  // The entries read before the cut-off stay in the list, exactly as many as the limit allows.
  EXPECT_EQ(list.size(), filer::TFiler::kMostDirectoryEntries);
}

}  // namespace
