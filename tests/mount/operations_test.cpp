// The mount's file system operations against the far end: listings and lookups, whole
// files read and written through the cache, directories, the editor's save through a
// rename, names and times kept over the palmtop's 8.3 names, inodes, read-only files,
// interrupts and work that goes on beside a transfer, a failing link, and the goodbye.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "mount_far_end.h"

namespace {

using test::MountFarEnd;
namespace fs = std::filesystem;

class Operations : public MountFarEnd {};

TEST_F(Operations, ShowsTheDrivesThatListAndEachDirectoryAsTheFarEndListsIt) {
  fs::create_directories(root / "d");
  test::WriteFile(root / "d" / "on-d.txt", "d");
  palmsim::Options options;
  options.drives['D'] = (root / "d").string();
  RestartFarEnd(options);
  fs::create_directories(drive / "data");
  test::WriteFile(drive / "memo.txt", "twelve bytes");
  test::WriteFile(drive / "data" / "b.bin", std::string(3000, 'b'));
  test::WriteFile(drive / "ro.txt", "keep");
  fs::permissions(drive / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  Mount();

  std::vector<mount::DirEntry> top;
  ASSERT_EQ(fs_ops->ReadDir("/", &top), 0);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].name, "C");
  EXPECT_EQ(top[1].name, "D");

  // ls -l: one listing, then the attributes of each entry from it.
  sim->ClearRequests();
  std::vector<mount::DirEntry> entries;
  ASSERT_EQ(fs_ops->ReadDir("/C", &entries), 0);
  std::map<std::string, struct stat> shown;
  for (const auto& entry : entries) {
    struct stat st {};
    ASSERT_EQ(fs_ops->GetAttr("/C/" + entry.name, &st, nullptr), 0) << entry.name;
    shown[entry.name] = st;
  }
  EXPECT_EQ(CountOf(filer::fnFindFirst), 1u);

  // Shown in lower case, as the palmtop has no spelling of its own.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(S_ISDIR(shown["data"].st_mode));
  EXPECT_EQ(shown["memo.txt"].st_mode, S_IFREG | 0644u);
  EXPECT_EQ(shown["memo.txt"].st_size, 12);
  EXPECT_EQ(shown["ro.txt"].st_mode, S_IFREG | 0444u);
  // DOS times count in steps of two seconds.
  const auto host_time = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtime;
  };
  EXPECT_LE(std::abs(shown["memo.txt"].st_mtime - host_time(drive / "memo.txt")), 2);

  // Lookups ignore case; the subdirectory and the other drive list their own files.
  struct stat st {};
  ASSERT_EQ(fs_ops->GetAttr("/c/data/b.bin", &st, nullptr), 0);
  EXPECT_EQ(st.st_size, 3000);
  EXPECT_EQ(fs_ops->GetAttr("/C/DATA/MISSING.TXT", &st, nullptr), -ENOENT);
  EXPECT_EQ(fs_ops->GetAttr("/E", &st, nullptr), -ENOENT);
  EXPECT_EQ(fs_ops->GetAttr("/C/MEMO.TXT/X", &st, nullptr), -ENOTDIR);
  std::vector<mount::DirEntry> on_d;
  ASSERT_EQ(fs_ops->ReadDir("/D", &on_d), 0);
  ASSERT_EQ(on_d.size(), 1u);
  EXPECT_EQ(on_d[0].name, "on-d.txt");
}

TEST_F(Operations, ReadsFilesWholeAndKeepsTheCopyWhileTheListingIsUnchanged) {
  const std::map<std::string, std::string> files = {{"EMPTY.BIN", ""},
                                                    {"ONE.BIN", "x"},
                                                    {"BLOCK.BIN", test::RandomBytes(2048, 1)},
                                                    {"BIG.BIN", test::RandomBytes(100000, 2)}};
  for (const auto& [name, bytes] : files) test::WriteFile(drive / name, bytes);
  Mount(std::chrono::seconds(0));  // every lookup lists afresh

  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadThrough("/C/" + name), bytes) << name;

  // Read again at an offset: the copy serves it, no file is opened on the palmtop.
  sim->ClearRequests();
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Open("/c/big.bin", O_RDONLY, &fh), 0);
  char middle[10];
  ASSERT_EQ(fs_ops->Read(fh, middle, sizeof middle, 50000), 10);
  EXPECT_EQ(std::string(middle, 10), files.at("BIG.BIN").substr(50000, 10));
  EXPECT_EQ(fs_ops->Release(fh), 0);
  EXPECT_EQ(CountOf(filer::fnOpenRead), 0u);

  // Changed on the palmtop: listed with another size, so fetched again.
  test::WriteFile(drive / "ONE.BIN", "changed");
  EXPECT_EQ(ReadThrough("/C/ONE.BIN"), "changed");
}

TEST_F(Operations, WritesAreSentWholeOnCloseAndReadBackTheSame) {
  test::WriteFile(drive / "OLD.TXT", "an older and longer text");
  Mount();
  const std::string bytes = test::RandomBytes(100000, 3);
  ASSERT_EQ(WriteThrough("/C/new.bin", bytes), 0);  // lower case is stored upper case
  EXPECT_EQ(test::ReadFile(drive / "NEW.BIN"), bytes);
  EXPECT_EQ(ReadThrough("/C/NEW.BIN"), bytes);
  struct stat st {};
  ASSERT_EQ(fs_ops->GetAttr("/C/NEW.BIN", &st, nullptr), 0);
  EXPECT_EQ(st.st_size, 100000);

  // Over an existing file, through its own name: emptied, then written.
  ASSERT_EQ(WriteThrough("/C/OLD.TXT", "new"), 0);
  EXPECT_EQ(test::ReadFile(drive / "OLD.TXT"), "new");
  ASSERT_EQ(WriteThrough("/C/ZERO.TXT", ""), 0);
  EXPECT_TRUE(fs::exists(drive / "ZERO.TXT"));
  EXPECT_EQ(fs::file_size(drive / "ZERO.TXT"), 0u);
}

TEST_F(Operations, ACopyTheMountSentIsReadAgainWhileThePalmtopCouldRewriteItUnseen) {
  Mount();
  ASSERT_EQ(WriteThrough("/C/STEP.TXT", "mine"), 0);
  // The palmtop's entry is dated in a two-second step that has not ended yet (here: its
  // clock is ahead), and within it the palmtop writes the file again at the same size: the
  // listing cannot tell the change.
  const fs::path host = drive / "STEP.TXT";
  const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(60);
  fs::last_write_time(host, later);
  fs_ops->CheckSent();
  test::WriteFile(host, "them");
  fs::last_write_time(host, later);
  EXPECT_EQ(ReadThrough("/C/STEP.TXT"), "them");
}

TEST_F(Operations, AnEditorSavesThroughATemporaryNameAndARename) {
  test::WriteFile(drive / "MEMO.TXT", "first draft");
  fs::create_directories(drive / "DIR");
  Mount();
  ASSERT_EQ(WriteThrough("/C/MEMO.TMP", "second draft"), 0);
  ASSERT_EQ(fs_ops->Rename("/C/MEMO.TMP", "/C/memo.txt", 0), 0);
  EXPECT_EQ(test::ReadFile(drive / "MEMO.TXT"), "second draft");
  EXPECT_FALSE(fs::exists(drive / "MEMO.TMP"));
  EXPECT_EQ(ReadThrough("/C/MEMO.TXT"), "second draft");
  struct stat st {};
  EXPECT_EQ(fs_ops->GetAttr("/C/MEMO.TMP", &st, nullptr), -ENOENT);

  // Into another directory, and the cases that cannot be done.
  ASSERT_EQ(fs_ops->Rename("/C/MEMO.TXT", "/C/DIR/MOVED.TXT", 0), 0);
  EXPECT_EQ(test::ReadFile(drive / "DIR" / "MOVED.TXT"), "second draft");
  EXPECT_FALSE(fs::exists(drive / "MEMO.TXT"));
  // A directory cannot move (mv then copies it); a file cannot replace a directory.
  EXPECT_EQ(fs_ops->Rename("/C/DIR", "/C/OTHER", 0), -EXDEV);
  EXPECT_EQ(fs_ops->Rename("/C/DIR/MOVED.TXT", "/C/DIR", 0), -EISDIR);
  EXPECT_TRUE(fs::is_directory(drive / "DIR"));
  EXPECT_EQ(test::ReadFile(drive / "DIR" / "MOVED.TXT"), "second draft");
}

TEST_F(Operations, MakesAndRemovesDirectoriesAndDeletesFiles) {
  Mount();
  ASSERT_EQ(fs_ops->MakeDir("/C/notes"), 0);
  EXPECT_TRUE(fs::is_directory(drive / "NOTES"));
  EXPECT_EQ(fs_ops->MakeDir("/C/NOTES"), -EEXIST);
  ASSERT_EQ(WriteThrough("/C/NOTES/A.TXT", "a"), 0);

  EXPECT_EQ(fs_ops->RemoveDir("/C/NOTES"), -ENOTEMPTY);
  EXPECT_TRUE(fs::exists(drive / "NOTES" / "A.TXT"));
  EXPECT_EQ(fs_ops->Unlink("/C/NOTES"), -EISDIR);
  EXPECT_EQ(fs_ops->RemoveDir("/C/NOTES/A.TXT"), -ENOTDIR);

  ASSERT_EQ(fs_ops->Unlink("/C/notes/a.txt"), 0);
  EXPECT_FALSE(fs::exists(drive / "NOTES" / "A.TXT"));
  EXPECT_EQ(fs_ops->Unlink("/C/NOTES/A.TXT"), -ENOENT);
  ASSERT_EQ(fs_ops->RemoveDir("/C/NOTES"), 0);
  EXPECT_FALSE(fs::exists(drive / "NOTES"));
  struct stat st {};
  EXPECT_EQ(fs_ops->GetAttr("/C/NOTES", &st, nullptr), -ENOENT);
}

TEST_F(Operations, NamesAreShownAsGivenOverTheShortNamesThePalmtopHolds) {
  test::WriteFile(drive / "LONGERNA.TXT", "the palmtop's own");
  Mount();
  // Made through the mount: the palmtop holds the 8.3 name a put chooses.
  const std::vector<std::pair<std::string, std::string>> made = {
      {"todo.txt", "TODO.TXT"},           {"Readme.TXT", "README.TXT"},
      {"longername.txt", "LONGER~1.TXT"},  // LONGERNA.TXT is another file
      {"memo.text", "MEMO.TEX"},          {".profile", "_PROFILE"},
      {"two words", "TWO_WORD"},          {"nul.txt", "NUL~1.TXT"},
      {"café.txt", "CAFÉ.TXT"},           {".todo.txt.D1hzWe", "_TODO_TX.D1H"},
      {"€uro.txt", "_URO.TXT"},  // code page 437 has é, not €
  };
  for (const auto& [name, dos] : made) {
    ASSERT_EQ(WriteThrough("/C/" + name, name), 0) << name;
    EXPECT_EQ(test::ReadFile(drive / dos), name) << name << " as " << dos;
  }
  ASSERT_EQ(fs_ops->MakeDir("/C/Long Directory Name"), 0);
  EXPECT_TRUE(fs::is_directory(drive / "LONG_DIR"));
  ASSERT_EQ(WriteThrough("/C/long directory name/inner file.txt", "in"), 0);
  EXPECT_EQ(test::ReadFile(drive / "LONG_DIR" / "INNER_FI.TXT"), "in");

  std::set<std::string> expected = {"longerna.txt", "Long Directory Name"};
  for (const auto& [name, dos] : made) expected.insert(name);
  const auto names = [&](const std::string& dir) {
    std::set<std::string> shown;
    for (const auto& [name, st] : Listed(dir)) shown.insert(name);
    return shown;
  };
  EXPECT_EQ(names("/C"), expected);

  // Lookups ignore case, and the palmtop's 8.3 name finds the file too.
  struct stat by_name {
  }, by_short{};
  ASSERT_EQ(fs_ops->GetAttr("/C/LONGERNAME.TXT", &by_name, nullptr), 0);
  ASSERT_EQ(fs_ops->GetAttr("/C/longer~1.txt", &by_short, nullptr), 0);
  EXPECT_EQ(by_name.st_ino, by_short.st_ino);
  EXPECT_EQ(ReadThrough("/C/LongerName.txt"), "longername.txt");

  // A rename onto a long name, and over a kept one.
  ASSERT_EQ(fs_ops->Rename("/C/todo.txt", "/C/a much longer name.txt", 0), 0);
  EXPECT_EQ(test::ReadFile(drive / "A_MUCH_L.TXT"), "todo.txt");
  EXPECT_FALSE(fs::exists(drive / "TODO.TXT"));
  ASSERT_EQ(fs_ops->Rename("/C/.todo.txt.D1hzWe", "/C/memo.text", 0), 0);
  EXPECT_EQ(test::ReadFile(drive / "MEMO.TEX"), ".todo.txt.D1hzWe");
  EXPECT_FALSE(fs::exists(drive / "_TODO_TX.D1H"));
  expected.erase("todo.txt");
  expected.erase(".todo.txt.D1hzWe");
  expected.insert("a much longer name.txt");
  EXPECT_EQ(names("/C"), expected);

  // The names outlive the mount; a file the palmtop changed shows the palmtop's name.
  EXPECT_TRUE(fs_ops->Shutdown());
  Unmount();
  test::WriteFile(drive / "README.TXT", "rewritten on the palmtop");
  Mount();
  expected.erase("Readme.TXT");
  expected.insert("readme.txt");
  EXPECT_EQ(names("/C"), expected);
  EXPECT_EQ(names("/C/long directory name"), std::set<std::string>{"inner file.txt"});

  // The palmtop's own names as it lists them.
  EXPECT_TRUE(fs_ops->Shutdown());
  Unmount();
  Mount(std::chrono::hours(1), mount::FileCache::kDefaultSize, /*upper_names=*/true);
  EXPECT_TRUE(names("/C").count("LONGERNA.TXT"));
  EXPECT_TRUE(names("/C").count("README.TXT"));
  EXPECT_TRUE(names("/C").count("a much longer name.txt"));
}

TEST_F(Operations, EverySpellingOfOneEntryIsOneInodeForTheMountsLife) {
  test::WriteFile(drive / "CASE.TXT", "case");
  fs::create_directories(drive / "DIR");
  Mount();
  const auto ino = [&](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(fs_ops->GetAttr(path, &st, nullptr), 0) << path;
    return st.st_ino;
  };
  const ino_t file = ino("/C/case.txt");
  for (const char* spelling : {"/C/CASE.TXT", "/c/Case.Txt"}) EXPECT_EQ(ino(spelling), file);
  EXPECT_EQ(ino("/C/dir"), ino("/C/DIR"));
  EXPECT_NE(ino("/C/dir"), file);
  EXPECT_EQ(Listed("/C")["case.txt"].st_ino, file);
  // A renamed file is the same file under its new name.
  ASSERT_EQ(fs_ops->Rename("/C/case.txt", "/C/Other.txt", 0), 0);
  EXPECT_EQ(ino("/C/OTHER.TXT"), file);
}

TEST_F(Operations, TimesSetAreKeptUntilThePalmtopChangesTheFile) {
  test::WriteFile(drive / "A.TXT", "a");
  fs::create_directories(drive / "DIR");
  Mount();
  ASSERT_EQ(WriteThrough("/C/new file.txt", "new"), 0);
  const struct timespec set[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
  const auto mtime = [&](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(fs_ops->GetAttr(path, &st, nullptr), 0) << path;
    return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto wanted = std::make_pair(set[1].tv_sec, set[1].tv_nsec);
  for (const char* path : {"/C/a.txt", "/C/new file.txt", "/C/dir"}) {
    ASSERT_EQ(fs_ops->SetTimes(path, set, nullptr), 0) << path;
    EXPECT_EQ(mtime(path), wanted) << path;
  }
  // Set on a file still open for writing: kept when it is sent.
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Create("/C/open.txt", O_WRONLY | O_CREAT, &fh), 0);
  ASSERT_EQ(fs_ops->Write(fh, "open", 4, 0), 4);
  ASSERT_EQ(fs_ops->SetTimes("/C/open.txt", set, &fh), 0);
  ASSERT_EQ(fs_ops->Flush(fh), 0);
  ASSERT_EQ(fs_ops->Release(fh), 0);
  EXPECT_EQ(mtime("/C/open.txt"), wanted);
  // A write after it dates the file anew.
  ASSERT_EQ(WriteThrough("/C/new file.txt", "newer"), 0);
  EXPECT_NE(mtime("/C/new file.txt"), wanted);

  EXPECT_TRUE(fs_ops->Shutdown());
  Unmount();
  Mount();
  EXPECT_EQ(mtime("/C/a.txt"), wanted);
  EXPECT_EQ(mtime("/C/dir"), wanted);
  EXPECT_TRUE(fs_ops->Shutdown());
  Unmount();
  test::WriteFile(drive / "A.TXT", "changed on the palmtop");
  Mount();
  EXPECT_NE(mtime("/C/a.txt").first, wanted.first);
}

TEST_F(Operations, AFileMadeHereIsSentOnceAtItsLastCloseAndCheckedWhenTheLinkIsIdle) {
  fs::create_directories(drive / "DIR");
  for (int i = 0; i < 20; ++i) test::WriteFile(drive / "DIR" / ("F" + std::to_string(i)), "f");
  Mount();
  std::vector<mount::DirEntry> entries;
  ASSERT_EQ(fs_ops->ReadDir("/C/DIR", &entries), 0);
  sim->ClearRequests();
  uint64_t fh = 0, second = 0;
  ASSERT_EQ(fs_ops->Create("/C/DIR/new.txt", O_WRONLY | O_CREAT, &fh), 0);
  ASSERT_EQ(fs_ops->Open("/C/DIR/NEW.TXT", O_RDONLY, &second), 0);  // listed before it is sent
  ASSERT_EQ(fs_ops->Write(fh, "new", 3, 0), 3);
  ASSERT_EQ(fs_ops->Flush(fh), 0);
  ASSERT_EQ(fs_ops->Release(fh), 0);
  EXPECT_FALSE(fs::exists(drive / "DIR" / "NEW.TXT")) << "sent before its last close";
  ASSERT_EQ(fs_ops->Flush(second), 0);
  ASSERT_EQ(fs_ops->Release(second), 0);
  EXPECT_EQ(test::ReadFile(drive / "DIR" / "NEW.TXT"), "new");
  EXPECT_EQ(CountOf(filer::fnOpenWrite), 1u);
  EXPECT_EQ(CountOf(filer::fnFindFirst), 0u);
  struct stat st {};
  ASSERT_EQ(fs_ops->GetAttr("/C/DIR/new.txt", &st, nullptr), 0);
  EXPECT_EQ(st.st_size, 3);
  // One file among 21 entries is checked by a search for its name alone.
  fs_ops->CheckSent();
  EXPECT_EQ(CountOf(filer::fnFindFirst), 1u);
  EXPECT_EQ(CountOf(filer::fnFindNext), 1u);
  EXPECT_TRUE(cache->Dirty().empty());

  // Twelve files into a new directory are checked by one listing of it; one the palmtop
  // did not keep is sent again.
  ASSERT_EQ(fs_ops->MakeDir("/C/Many Files"), 0);
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(WriteThrough("/C/Many Files/file number " + std::to_string(i), "x"), 0);
  fs::remove(drive / "MANY_FIL" / "FILE_N~5");
  sim->ClearRequests();
  fs_ops->CheckSent();
  EXPECT_EQ(CountOf(filer::fnFindFirst), 1u);
  EXPECT_EQ(CountOf(filer::fnOpenWrite), 1u) << "sent again";
  EXPECT_EQ(test::ReadFile(drive / "MANY_FIL" / "FILE_N~5"), "x");
  EXPECT_EQ(Listed("/C/Many Files").size(), 12u);
  EXPECT_EQ(Listed("/C/Many Files").count("file number 4"), 1u);
  // Made and deleted before any close: nothing reaches the palmtop.
  sim->ClearRequests();
  ASSERT_EQ(fs_ops->Create("/C/DIR/gone.tmp", O_WRONLY | O_CREAT, &fh), 0);
  ASSERT_EQ(fs_ops->Unlink("/C/DIR/gone.tmp"), 0);
  ASSERT_EQ(fs_ops->Release(fh), 0);
  EXPECT_TRUE(Functions().empty());
}

TEST_F(Operations, AnInterruptedTransferStopsBetweenBlocksAndFreesTheLink) {
  const std::string bytes = test::RandomBytes(20000, 8);
  test::WriteFile(drive / "LONG.BIN", bytes);
  Mount();
  std::atomic<bool> interrupt{false};
  fs_ops->SetInterruptPoll([&] { return interrupt.load(); });
  // A read past the first block is interrupted once that block is in; the fetch holds at
  // its second block until the read has given up.
  std::promise<void> gave_up;
  std::shared_future<void> given_up = gave_up.get_future().share();
  serial->Run([&](filer::TFiler& filer) {
    filer.OnProgress = [&, given_up](int64_t, int64_t, int64_t done) {
      if (done == 2048) interrupt = true;
      if (done == 4096) {
        EXPECT_EQ(given_up.wait_for(std::chrono::seconds(20)), std::future_status::ready);
      }
    };
  });
  sim->ClearRequests();
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Open("/C/LONG.BIN", O_RDONLY, &fh), 0);
  char buffer[16];
  EXPECT_EQ(fs_ops->Read(fh, buffer, sizeof buffer, 10000), -EINTR);
  gave_up.set_value();
  // The handle is still open, but nobody waits: the fetch ends at its second block, closes
  // the palmtop's file and lets the link go.
  serial->Run([&](filer::TFiler& filer) {
    filer.OnProgress = [&](int64_t, int64_t, int64_t done) { interrupt = interrupt || done > 0; };
  });
  EXPECT_EQ(CountOf(filer::fnReadBlock), 2u);
  EXPECT_EQ(CountOf(filer::fnCloseFile), 1u);
  EXPECT_EQ(fs_ops->Release(fh), 0);

  // A send stopped midway leaves no cut-short file; the edit stays and goes at the release.
  interrupt = false;
  uint64_t made = 0;
  ASSERT_EQ(fs_ops->Create("/C/SENT.BIN", O_WRONLY | O_CREAT, &made), 0);
  ASSERT_EQ(fs_ops->Write(made, bytes.data(), bytes.size(), 0), 20000);
  EXPECT_EQ(fs_ops->Flush(made), -EINTR);
  EXPECT_FALSE(fs::exists(drive / "SENT.BIN"));

  serial->Run([&](filer::TFiler& filer) { filer.OnProgress = nullptr; });
  interrupt = false;
  EXPECT_TRUE(ReadThrough("/C/LONG.BIN") == bytes) << "the stopped fetch's bytes are no copy";
  EXPECT_EQ(fs_ops->Release(made), 0);
  EXPECT_TRUE(test::ReadFile(drive / "SENT.BIN") == bytes);
}

// The fetch of BIG.BIN holds at block `at` (the copy holding the blocks before it), the
// link held, until the test lets it go on.
class HeldFetch : public Operations {
 protected:
  void HoldAt(int at) {
    serial->Run([&, at, released = released_.get_future().share()](filer::TFiler& filer) {
      filer.OnProgress = [at, released](int64_t, int64_t, int64_t done) {
        if (done == at * 2048) {
          EXPECT_EQ(released.wait_for(std::chrono::seconds(20)), std::future_status::ready)
              << "the read waited for bytes that were in";
        }
      };
    });
  }
  // Mounts a drive holding bytes as BIG.BIN, holds its fetch at block at and opens it.
  uint64_t OpenHeld(const std::string& bytes, int at) {
    test::WriteFile(drive / "BIG.BIN", bytes);
    Mount();
    HoldAt(at);
    sim->ClearRequests();
    uint64_t fh = 0;
    EXPECT_EQ(fs_ops->Open("/C/BIG.BIN", O_RDONLY, &fh), 0);
    return fh;
  }
  void Release() { released_.set_value(); }
  std::string Bytes(uint64_t fh, size_t size, off_t offset) {
    std::string bytes(size, '\0');
    const int n = fs_ops->Read(fh, bytes.data(), size, offset);
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
  }

 private:
  std::promise<void> released_;
};

TEST_F(HeldFetch, TheFirstBytesOfAColdFileAreReadWhileTheRestMoves) {
  const std::string bytes = test::RandomBytes(300000, 21);
  const uint64_t fh = OpenHeld(bytes, 3);
  // head -c 16, and a read inside the second block: answered while the fetch holds.
  EXPECT_TRUE(Bytes(fh, 16, 0) == bytes.substr(0, 16));
  EXPECT_TRUE(Bytes(fh, 1000, 3000) == bytes.substr(3000, 1000));
  EXPECT_LE(CountOf(filer::fnReadBlock), 3u) << "of 147";
  // A read beyond what is in waits for it.
  auto later = std::async(std::launch::async, [&] { return Bytes(fh, 4096, 200000); });
  Release();
  EXPECT_TRUE(later.get() == bytes.substr(200000, 4096));
  std::string all;
  for (;;) {
    const std::string more = Bytes(fh, 65536, static_cast<off_t>(all.size()));
    if (more.empty()) break;
    all += more;
  }
  EXPECT_TRUE(all == bytes);
  EXPECT_EQ(fs_ops->Release(fh), 0);
  EXPECT_EQ(CountOf(filer::fnOpenRead), 1u) << "one fetch served every read";
}

TEST_F(HeldFetch, AFetchNobodyWantsStopsBetweenBlocksAndLeavesNoCopyTakenAsWhole) {
  const std::string bytes = test::RandomBytes(300000, 22);
  const uint64_t fh = OpenHeld(bytes, 2);
  EXPECT_TRUE(Bytes(fh, 16, 0) == bytes.substr(0, 16));
  // The reader goes (its handle closed) while the fetch holds at the second block.
  EXPECT_EQ(fs_ops->Release(fh), 0);
  Release();
  serial->Run([&](filer::TFiler& filer) { filer.OnProgress = nullptr; });  // once the link is free
  EXPECT_EQ(CountOf(filer::fnReadBlock), 2u);
  EXPECT_EQ(CountOf(filer::fnCloseFile), 1u) << "the palmtop's file is closed";
  struct stat st {};
  ASSERT_EQ(fs_ops->GetAttr("/C/BIG.BIN", &st, nullptr), 0);
  EXPECT_EQ(st.st_size, 300000);
  EXPECT_TRUE(ReadThrough("/C/BIG.BIN") == bytes);
  EXPECT_EQ(CountOf(filer::fnOpenRead), 2u) << "fetched afresh";
}

TEST_F(Operations, CachedListingsReadsAndWritesGoOnWhileAFileMoves) {
  const std::string big = test::RandomBytes(20000, 9);
  test::WriteFile(drive / "BIG.BIN", big);
  test::WriteFile(drive / "A.TXT", "cached");
  Mount();
  ASSERT_EQ(ReadThrough("/C/A.TXT"), "cached");
  uint64_t cached = 0;
  ASSERT_EQ(fs_ops->Open("/C/A.TXT", O_RDONLY, &cached), 0);
  // While the first block of BIG.BIN is in, another thread works from what is at hand.
  std::promise<std::string> others;
  std::future<std::string> answer = others.get_future();
  std::thread worker;
  bool started = false;
  serial->Run([&](filer::TFiler& filer) {
    filer.OnProgress = [&](int64_t, int64_t, int64_t done) {
      if (started || done == 0) return;
      started = true;
      worker = std::thread([&] {
        struct stat st {};
        char buffer[16];
        uint64_t made = 0;
        std::string result = std::to_string(fs_ops->GetAttr("/C/a.txt", &st, nullptr));
        std::vector<mount::DirEntry> entries;
        result += " " + std::to_string(fs_ops->ReadDir("/C", &entries));
        result += " " + std::to_string(fs_ops->Read(cached, buffer, sizeof buffer, 0));
        result += " " + std::to_string(fs_ops->Create("/C/new.txt", O_WRONLY | O_CREAT, &made));
        result += " " + std::to_string(fs_ops->Write(made, "x", 1, 0));
        others.set_value(result);
        fs_ops->Release(made);
      });
      // The transfer waits here, the link held, until the other thread is answered.
      EXPECT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
          << "an answer from the cache waited for the transfer";
    };
  });
  EXPECT_EQ(ReadThrough("/C/BIG.BIN"), big);
  serial->Run([&](filer::TFiler& filer) { filer.OnProgress = nullptr; });
  ASSERT_TRUE(started);
  worker.join();
  EXPECT_EQ(answer.get(), "0 0 6 0 1");
  EXPECT_EQ(fs_ops->Release(cached), 0);
  EXPECT_EQ(test::ReadFile(drive / "NEW.TXT"), "x");
}

TEST_F(Operations, AReadOnlyFileReadsButRefusesChange) {
  test::WriteFile(drive / "RO.TXT", "keep me");
  fs::permissions(drive / "RO.TXT", fs::perms::owner_read);
  Mount();
  EXPECT_EQ(ReadThrough("/C/RO.TXT"), "keep me");
  uint64_t fh = 0;
  EXPECT_EQ(fs_ops->Open("/C/RO.TXT", O_WRONLY, &fh), -EACCES);
  EXPECT_EQ(fs_ops->Create("/C/RO.TXT", O_WRONLY | O_CREAT | O_TRUNC, &fh), -EACCES);
  EXPECT_EQ(fs_ops->Truncate("/C/RO.TXT", 0, nullptr), -EACCES);
  EXPECT_EQ(fs_ops->Unlink("/C/RO.TXT"), -EACCES);
  EXPECT_EQ(fs_ops->Rename("/C/RO.TXT", "/C/OTHER.TXT", 0), -EACCES);
  EXPECT_EQ(test::ReadFile(drive / "RO.TXT"), "keep me");
  EXPECT_FALSE(fs::exists(drive / "OTHER.TXT"));
}

TEST_F(Operations, AFarEndSilentMidReadGivesEioAndTheNextReadConnectsAgain) {
  const std::string bytes = test::RandomBytes(20000, 4);
  test::WriteFile(drive / "LONG.BIN", bytes);
  Mount();
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Open("/C/LONG.BIN", O_RDONLY, &fh), 0);
  // The far end stops answering once the first block has come in.
  bool armed = true;
  serial->Run([&](filer::TFiler& filer) {
    filer.OnProgress = [&](int64_t, int64_t, int64_t done) {
      if (armed && done > 0) {
        armed = false;
        Silence(true);
      }
    };
  });
  char buffer[4096];
  EXPECT_EQ(fs_ops->Read(fh, buffer, sizeof buffer, 0), -EIO);
  EXPECT_FALSE(armed);
  struct stat st {};
  EXPECT_EQ(fs_ops->GetAttr("/C/LONG.BIN", &st, nullptr), 0) << "served from the listing";

  Silence(false);
  sim->ClearRequests();
  ASSERT_EQ(fs_ops->Read(fh, buffer, sizeof buffer, 16384), 3616);
  EXPECT_EQ(std::string(buffer, 3616), bytes.substr(16384));
  EXPECT_EQ(Functions().front(), filer::fnConnect);
  EXPECT_EQ(fs_ops->Release(fh), 0);
}

TEST_F(Operations, AFailedSendIsReportedAtCloseAndTheCopyIsSentAtUnmount) {
  Mount();
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Create("/C/KEPT.TXT", O_WRONLY | O_CREAT, &fh), 0);
  ASSERT_EQ(fs_ops->Write(fh, "unsent", 6, 0), 6);
  Silence(true);
  EXPECT_EQ(fs_ops->Flush(fh), -EIO);
  EXPECT_EQ(fs_ops->Release(fh), -EIO);
  EXPECT_EQ(test::ReadFile(drive / "KEPT.TXT"), "");

  Silence(false);
  sim->ClearRequests();
  EXPECT_TRUE(fs_ops->Shutdown());
  EXPECT_EQ(test::ReadFile(drive / "KEPT.TXT"), "unsent");
  ASSERT_FALSE(Functions().empty());
  EXPECT_EQ(Functions().back(), filer::fnHangup);
}

TEST_F(Operations, UnmountSaysGoodbyeOnceAndReportsAGoodbyeThatFails) {
  Mount();
  std::vector<mount::DirEntry> entries;
  ASSERT_EQ(fs_ops->ReadDir("/C", &entries), 0);
  sim->ClearRequests();
  EXPECT_TRUE(fs_ops->Shutdown());
  EXPECT_TRUE(fs_ops->Shutdown());
  EXPECT_EQ(Functions(), std::vector<int>{filer::fnHangup});

  // A second mount whose far end has gone silent by the time of the goodbye.
  fs_ops.reset();
  cache.reset();
  serial.reset();
  Mount();
  ASSERT_EQ(fs_ops->ReadDir("/C", &entries), 0);
  Silence(true);
  EXPECT_FALSE(fs_ops->Shutdown());
}

}  // namespace
