// The mount's file system operations against the far end: listings and lookups, whole
// files read and written through the cache, directories, the editor's save through a
// rename, names DOS cannot hold, read-only files, a failing link, and the goodbye.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>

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

  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(S_ISDIR(shown["DATA"].st_mode));
  EXPECT_EQ(shown["MEMO.TXT"].st_mode, S_IFREG | 0644u);
  EXPECT_EQ(shown["MEMO.TXT"].st_size, 12);
  EXPECT_EQ(shown["RO.TXT"].st_mode, S_IFREG | 0444u);
  // DOS times count in steps of two seconds.
  const auto host_time = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtime;
  };
  EXPECT_LE(std::abs(shown["MEMO.TXT"].st_mtime - host_time(drive / "memo.txt")), 2);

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
  EXPECT_EQ(on_d[0].name, "ON-D.TXT");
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
  EXPECT_EQ(fs_ops->Rename("/C/DIR", "/C/OTHER", 0), -ENOSYS);
  EXPECT_EQ(fs_ops->Rename("/C/DIR/MOVED.TXT", "/C/DIR", 0), -EISDIR);
  EXPECT_TRUE(fs::is_directory(drive / "DIR"));
  EXPECT_EQ(fs_ops->Rename("/C/DIR/MOVED.TXT", "/C/a-long-name.txt", 0), -EINVAL);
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

TEST_F(Operations, NamesDosCannotHoldExactlyAreRefusedUnchanged) {
  test::WriteFile(drive / "SOURCE.TXT", "s");
  Mount();
  for (const char* name :
       {"longername.txt", "memo.text", "a.b.c", ".profile", "two words", "star*.txt", "semi;.txt",
        "con", "nul.txt", "caf\xc3\xa9.txt", "tab\t.txt", "end."}) {
    const std::string path = std::string("/C/") + name;
    uint64_t fh = 0;
    EXPECT_EQ(fs_ops->Create(path, O_WRONLY | O_CREAT, &fh), -EINVAL) << name;
    EXPECT_EQ(fs_ops->MakeDir(path), -EINVAL) << name;
    EXPECT_EQ(fs_ops->Rename("/C/SOURCE.TXT", path, 0), -EINVAL) << name;
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(drive)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"SOURCE.TXT"});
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
