// The sync record: its text form both ways, damaged records refused with the line named,
// and saving that replaces the file whole or not at all.
#include "sync_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using filer::AgreedState;
using filer::ESyncRecordError;
using filer::PendingCopy;
using filer::SyncRecord;
using filer::SyncRecordEntry;

namespace {

SyncRecordEntry Entry(const std::string& local, const std::string& remote, int64_t mtime_ns,
                      PendingCopy pending = PendingCopy::kNone) {
  return {local, remote, AgreedState{{1234, mtime_ns}, {1234, 0x5D95BF7Du}}, pending, std::nullopt};
}

TEST(SyncRecord, TextRoundTripKeepsEveryField) {
  SyncRecord record;
  record.Set(Entry("memo.txt", "MEMO.TXT", 1766400000123456789));
  record.Set(Entry("My Docs/notes 2026.txt", "MY_DOCS\\NOTES_20.TXT", 1));
  record.Set(Entry("odd\tname%\n.txt", "ODD_NAME.TXT", -1500000000));  // before 1970
  record.Set({"new.txt", "NEW.TXT", std::nullopt, PendingCopy::kPut, std::nullopt});
  SyncRecordEntry sending = Entry("sending.txt", "SENDING.TXT", 0, PendingCopy::kPut);
  sending.put = filer::PutInHand{99999, 0x5B96};
  record.Set(sending);
  record.Set(Entry("back.txt", "BACK.TXT", 0, PendingCopy::kGet));
  record.set_remote_directory("C:\\MEMOS\\");

  const std::string text = record.Format();
  EXPECT_EQ(text.substr(0, text.find('\n')), "parlane-sync 1");
  EXPECT_NE(text.find("\npalmtop-directory\tC:\\MEMOS\\\n"), std::string::npos);
  EXPECT_NE(text.find("agreed\tmemo.txt\t1234\t1766400000.123456789\tMEMO.TXT\t1234\t5D95BF7D\n"),
            std::string::npos);
  EXPECT_NE(text.find("odd%09name%25%0A.txt\t1234\t-2.500000000\t"), std::string::npos);
  EXPECT_NE(text.find("put\tnew.txt\t-\t-\tNEW.TXT\t-\t-\n"), std::string::npos);
  EXPECT_NE(text.find("\tSENDING.TXT\t1234\t5D95BF7D\t99999\t5B96\n"), std::string::npos);

  const SyncRecord back = SyncRecord::Parse(text, "test");
  EXPECT_EQ(back.entries(), record.entries());
  EXPECT_EQ(back.remote_directory(), "C:\\MEMOS\\");
  // A record from before the directory was kept belongs to none yet.
  EXPECT_EQ(SyncRecord::Parse("parlane-sync 1\n", "test").remote_directory(), "");
}

TEST(SyncRecord, DamagedRecordsNameTheLine) {
  const std::string head = "parlane-sync 1\n";
  const std::string good = "agreed\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000\n";
  struct Case {
    std::string text;
    std::string expected;  // a part of the message
  };
  const Case cases[] = {
      {"", "line 1"},
      {"parlane-sync 1x\n" + good, "line 1"},
      {"parlane-sync 01\n" + good, "line 1"},
      {head + "palmtop-directory\t\n" + good, "line 2 (no palmtop directory"},
      {head + good + "agreed\tb.txt\t1\t5.000000000\tB.TXT\t1\n", "line 3 (expected 7"},
      {head + "merged\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000\n", "unknown state"},
      {head + "agreed\t../a.txt\t1\t5.000000000\tA.TXT\t1\t00210000\n", "relative local"},
      {head + "agreed\t/etc/a\t1\t5.000000000\tA.TXT\t1\t00210000\n", "relative local"},
      {head + "agreed\ta//b\t1\t5.000000000\tA\\B\t1\t00210000\n", "relative local"},
      {head + "agreed\ta.txt\t1\t5.000000000\tC:\\A.TXT\t1\t00210000\n", "relative DOS"},
      {head + "agreed\ta.txt\t1\t5.000000000\t..\\A.TXT\t1\t00210000\n", "relative DOS"},
      {head + "agreed\td/a.txt\t1\t5.000000000\tA.TXT\t1\t00210000\n", "depths"},
      {head + "agreed\ta.txt\t1\t5.0\tA.TXT\t1\t00210000\n", "bad size or date"},
      {head + "agreed\ta.txt\t-1\t5.000000000\tA.TXT\t1\t00210000\n", "bad size or date"},
      {head + "agreed\ta.txt\t1\t5.000000000\tA.TXT\t1\t0021000G\n", "bad size or date"},
      {head + "agreed\ta.txt\t-\t-\tA.TXT\t-\t-\n", "bad size or date"},
      {head + "agreed\ta%0.txt\t1\t5.000000000\tA.TXT\t1\t00210000\n", "relative local"},
      {head + "agreed\ta%00.txt\t1\t5.000000000\tA.TXT\t1\t00210000\n", "relative local"},
      {head + good + good, "line 3 (a second line"},
      // Two local files on one DOS file: the second would be planned from the first's state.
      {head + good + "agreed\tb.txt\t1\t5.000000000\ta.txt\t1\t00210000\n",
       "line 3 (a second line for the DOS path a.txt"},
      {head + "put\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000\tmany\t5B96\n", "put in hand"},
      {head + "put\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000\t10\t5B9\n", "put in hand"},
      {head + "agreed\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000\t10\t5B96\n", "expected 7"},
      {head + "agreed\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000", "line 2 (the last line is cut"},
      {head + "agreed\ta.txt\t1\t5.000000000\tA.TXT\t1\t00210000\r\n", "line 2"},
  };
  for (const Case& c : cases) {
    try {
      SyncRecord::Parse(c.text, "/x/.parlane-sync");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ESyncRecordError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("/x/.parlane-sync is damaged at line"), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
}

TEST(SyncRecord, ARecordOfALaterVersionIsNotReadAndSaysSo) {
  for (const char* head : {"parlane-sync 2\n", "parlane-sync 10\n"}) {
    try {
      SyncRecord::Parse(std::string(head) + "anything\tat all\n", "/x/.parlane-sync");
      ADD_FAILURE() << "accepted: " << head;
    } catch (const ESyncRecordError& e) {
      EXPECT_NE(std::string(e.what()).find("/x/.parlane-sync was written by a later version"),
                std::string::npos)
          << e.what();
    }
  }
}

class SyncRecordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sync-record-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / filer::kSyncRecordName).string();
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
  std::string path;
};

TEST_F(SyncRecordFile, MissingRecordIsEmptyAndSavedRecordLoadsBack) {
  EXPECT_TRUE(SyncRecord::Load(path).Empty());
  SyncRecord record;
  record.Set(Entry("a.txt", "A.TXT", 7));
  record.Save(path);
  record.Set(Entry("b.txt", "B.TXT", 8));
  record.Save(path);
  EXPECT_EQ(SyncRecord::Load(path).entries(), record.entries());
  // Only the record itself is left: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SyncRecordFile, FailedSaveLeavesTheOldRecord) {
  SyncRecord record;
  record.Set(Entry("a.txt", "A.TXT", 7));
  record.Save(path);
  const std::string before = Read(path);
  fs::create_directories(path + ".new");  // the temporary file cannot be made
  record.Set(Entry("b.txt", "B.TXT", 8));
  EXPECT_THROW(record.Save(path), ESyncRecordError);
  EXPECT_EQ(Read(path), before);
}

TEST_F(SyncRecordFile, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
  const fs::path other = dir / "other.txt";
  std::ofstream(other) << "mine";
  fs::create_symlink(other, path + ".new");
  SyncRecord record;
  record.Set(Entry("a.txt", "A.TXT", 7));
  record.Save(path);
  EXPECT_EQ(Read(other.string()), "mine");
  EXPECT_EQ(SyncRecord::Load(path).entries(), record.entries());
  EXPECT_FALSE(fs::is_symlink(path));
}

TEST_F(SyncRecordFile, UnreadableOrDamagedFileIsAnError) {
  fs::create_directories(path);  // a directory where the record belongs
  EXPECT_THROW(SyncRecord::Load(path), ESyncRecordError);
  fs::remove(path);
  std::ofstream(path) << "garbage\n";
  EXPECT_THROW(SyncRecord::Load(path), ESyncRecordError);
}

}  // namespace
