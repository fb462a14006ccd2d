// The sync record: its text form both ways, damaged records refused with the line named,
// saving that replaces the file whole or not at all, and the journal a cut-off run leaves.
#include "sync_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "sync_journal.h"

namespace fs = std::filesystem;
using filer::AgreedState;
using filer::ESyncRecordError;
using filer::PendingCopy;
using filer::SyncJournal;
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

class SyncJournalFile : public SyncRecordFile {
 protected:
  void SetUp() override {
    SyncRecordFile::SetUp();
    journal = filer::SyncJournalPath(path);
    start.Set(Entry("a.txt", "A.TXT", 7));
    start.Set(Entry("b.txt", "B.TXT", 8));
    start.set_code_page(437);
  }
  // Starts a journal from start and appends the changes of a run cut off before its end:
  // a put begun and finished, a deletion, a get begun. Returns the record they lead to.
  SyncRecord CutOffRun() {
    SyncRecord record = start;
    SyncJournal run;
    run.Start(record, path);
    auto change = [&](const std::string& local_path) { run.Append(record.ChangeLine(local_path)); };
    SyncRecordEntry put{"c.txt", "C.TXT", std::nullopt, PendingCopy::kPut,
                        filer::PutInHand{1234, 0x5B96}};
    record.Set(put);
    change("c.txt");
    record.Set(Entry("c.txt", "C.TXT", 9));
    change("c.txt");
    record.Erase("a.txt");
    change("a.txt");
    record.Set(Entry("b.txt", "B.TXT", 8, PendingCopy::kGet));
    change("b.txt");
    return record;  // the journal is closed and left, as by a program that was stopped
  }
  void AppendToJournal(const std::string& text) {
    std::ofstream(journal, std::ios::binary | std::ios::app) << text;
  }
  std::string journal;
  SyncRecord start;
};

TEST_F(SyncJournalFile, ACutOffRunReadsAsARecordSavedAfterEveryChange) {
  const SyncRecord expected = CutOffRun();
  // The record itself holds the run's start; with its journal it is where the run ended.
  EXPECT_EQ(SyncRecord::Parse(Read(path), path).entries(), start.entries());
  EXPECT_EQ(SyncRecord::Load(path).entries(), expected.entries());

  // A line cut off mid-write, or before its newline, is a change not yet recorded.
  SyncRecord next = expected;
  next.Set(Entry("d.txt", "D.TXT", 10));
  const std::string cut = next.ChangeLine("d.txt");
  for (const std::string& torn : {cut.substr(0, 12), cut.substr(0, cut.size() - 1)}) {
    const std::string before = Read(journal);
    AppendToJournal(torn);
    EXPECT_EQ(SyncRecord::Load(path).entries(), expected.entries()) << torn;
    std::ofstream(journal, std::ios::binary) << before;
  }

  // The next run's first change starts a journal of its own after a save of the whole.
  SyncRecord resumed = SyncRecord::Load(path);
  SyncJournal run;
  run.Start(resumed, path);
  EXPECT_EQ(SyncRecord::Parse(Read(path), path).entries(), expected.entries());
  resumed.Set(Entry("d.txt", "D.TXT", 10));
  run.Append(resumed.ChangeLine("d.txt"));
  EXPECT_EQ(SyncRecord::Load(path).entries(), resumed.entries());

  // The fold: the record alone holds everything, and the journal is gone.
  run.Fold(resumed, path);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(SyncRecord::Parse(Read(path), path).entries(), resumed.entries());
}

TEST_F(SyncJournalFile, AJournalOfARecordSinceReplacedIsNotRead) {
  SyncRecord other;
  other.Set(Entry("z.txt", "Z.TXT", 1));
  struct Case {
    const char* what;
    std::function<void()> replace;
    const SyncRecord& after;
  };
  const Case cases[] = {
      // The run's last save, done before the journal could be removed: the same text as
      // the run's start, as when the run changed nothing for good, holds the lines already.
      {"saved again", [&] { start.Save(path); }, start},
      {"put back in place",
       [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << other.Format(); }, other},
      {"put back as a new file", [&] { other.Save(path); }, other},
      {"moved away", [&] { fs::remove(path); }, SyncRecord()},
  };
  for (const Case& c : cases) {
    CutOffRun();
    c.replace();
    EXPECT_EQ(SyncRecord::Load(path).entries(), c.after.entries()) << c.what;
  }
}

TEST_F(SyncJournalFile, ADamagedJournalIsADamagedRecord) {
  struct Case {
    std::function<void(std::string&)> damage;
    std::string expected;  // a part of the message
  };
  const Case cases[] = {
      {[](std::string& text) { text.replace(0, 21, "parlane-sync-journal 9"); }, "at line 1"},
      {[](std::string& text) { text.insert(text.find('\n') + 1, "garbage\n"); },
       "at line 2 (expected 7"},
      {[](std::string& text) { text += "forget\t../x\n"; }, "at line 6 (not a relative local"},
      {[](std::string& text) { text += "agreed\td.txt\t1\t5.000000000\tc.txt\t1\t00210000\n"; },
       "two files on the DOS path"},
  };
  for (const Case& c : cases) {
    CutOffRun();
    std::string text = Read(journal);
    c.damage(text);
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << text;
    try {
      SyncRecord::Load(path);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ESyncRecordError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(journal + " is damaged"), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
}

}  // namespace
