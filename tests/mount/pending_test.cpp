// Edits the mount could not send: kept in the device's state folder, sent when the link is
// back or by the next mount (also after a send cut off midway, as a killed mount leaves
// it), never sent over a palmtop file changed since, and never sent emptied by a full
// cache disk. Clean copies go under the cache's size.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>

#include "file_size_limit.h"
#include "mount_far_end.h"

// Every fsync of this program, recorded by the path of what it wrote out, so that a test
// can tell which files and folders reached the disk before the palmtop got the bytes.
namespace {
std::mutex g_synced_mutex;
std::set<std::string> g_synced;

std::set<std::string> Synced() {
  const std::lock_guard<std::mutex> lock(g_synced_mutex);
  return g_synced;
}
}  // namespace

extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
  char path[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  if (n > 0) {
    const std::lock_guard<std::mutex> lock(g_synced_mutex);
    g_synced.insert(std::string(path, static_cast<size_t>(n)));
  }
  return real(fd);
}

namespace {

using test::MountFarEnd;
namespace fs = std::filesystem;

class Pending : public MountFarEnd {
 protected:
  // The palmtop paths of the pending edits of every device under this test's state folder.
  std::vector<std::string> PendingPaths() const {
    std::vector<std::string> paths;
    for (const auto& file : mount::FileCache::ListPending((root / "state").string()))
      paths.push_back(file.remote);
    return paths;
  }

  // Opens path emptied, writes bytes and closes it with the far end silent: both the
  // close and the release fail.
  void WriteWhileSilent(const std::string& path, const std::string& bytes) {
    uint64_t fh = 0;
    ASSERT_EQ(fs_ops->Create(path, O_WRONLY | O_CREAT | O_TRUNC, &fh), 0) << path;
    ASSERT_EQ(fs_ops->Write(fh, bytes.data(), bytes.size(), 0), static_cast<int>(bytes.size()));
    Silence(true);
    EXPECT_EQ(fs_ops->Flush(fh), -EIO);
    EXPECT_EQ(fs_ops->Release(fh), -EIO);
  }
};

TEST_F(Pending, AnUnsentEditIsSentWhenTheLinkIsBackAndAtTheNextMount) {
  test::WriteFile(drive / "KEEP.TXT", "old");
  fs::create_directories(drive / "SUB");
  Mount();
  WriteWhileSilent("/C/keep.txt", "new text");
  EXPECT_EQ(test::ReadFile(drive / "KEEP.TXT"), "old");
  EXPECT_EQ(PendingPaths(), std::vector<std::string>{"C:\\KEEP.TXT"});
  // The first operation that works on the link again sends it.
  Silence(false);
  std::vector<mount::DirEntry> entries;
  ASSERT_EQ(fs_ops->ReadDir("/C/SUB", &entries), 0);
  EXPECT_EQ(test::ReadFile(drive / "KEEP.TXT"), "new text");
  fs_ops->CheckSent();  // pending until a listing shows the palmtop holds it
  EXPECT_TRUE(PendingPaths().empty());

  // A mount that ends without sending (killed) leaves the edit for the next one.
  WriteWhileSilent("/C/Later Notes.txt", "written later");
  Unmount();
  Silence(false);
  EXPECT_EQ(PendingPaths(), std::vector<std::string>{"C:\\LATER_NO.TXT"});
  Mount();
  EXPECT_TRUE(fs_ops->SendPending());
  EXPECT_EQ(test::ReadFile(drive / "LATER_NO.TXT"), "written later");
  EXPECT_TRUE(PendingPaths().empty());
  EXPECT_EQ(ReadThrough("/C/Later Notes.txt"), "written later");  // with its name kept
}

TEST_F(Pending, AnEditUnderANameOfAnyBytesIsSentByTheNextMount) {
  // Line ends, tabs and '%' in a name, as a Linux program may give them.
  const std::vector<std::string> names = {"two\nlines.txt", "tab\there %41\r.txt"};
  Mount();
  for (const std::string& name : names) WriteWhileSilent("/C/" + name, "bytes of " + name);
  Unmount();
  Silence(false);
  // A marker an earlier version wrote, its name raw (it spans two lines).
  const std::string files = DeviceFolder() + "/files";
  test::WriteFile(files + "/900", "old marker's bytes");
  test::WriteFile(files + "/900.pending",
                  "parlane-mount pending 1\nremote\tC:\\OLDMARK.TXT\nname\told\nmark.txt\n"
                  "base\t-\nsending\t-\n");
  std::vector<std::string> listed;
  for (const auto& file : mount::FileCache::ListPending((root / "state").string()))
    listed.push_back(file.name);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = names;
  expected.push_back("old\nmark.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  Mount();
  EXPECT_TRUE(fs_ops->SendPending());
  EXPECT_TRUE(PendingPaths().empty());
  for (const std::string& name : names) EXPECT_EQ(ReadThrough("/C/" + name), "bytes of " + name);
  EXPECT_EQ(test::ReadFile(drive / "OLDMARK.TXT"), "old marker's bytes");
  EXPECT_EQ(ReadThrough("/C/old\nmark.txt"), "old marker's bytes");
}

TEST_F(Pending, AnEditIsOnTheDiskBeforeItsSendBegins) {
  test::WriteFile(drive / "KEPT.TXT", "old");
  Mount();
  const std::string files = fs::canonical(DeviceFolder() + "/files").string();
  // What was written out by the time the palmtop has the first block.
  std::set<std::string> synced;
  serial->Run([&](filer::TFiler& filer) {
    filer.OnProgress = [&](int64_t, int64_t, int64_t done) {
      if (done > 0 && synced.empty()) synced = Synced();
    };
  });
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Open("/C/KEPT.TXT", O_WRONLY | O_TRUNC, &fh), 0);
  const std::string bytes = "acknowledged at the close";
  ASSERT_EQ(fs_ops->Write(fh, bytes.data(), bytes.size(), 0), static_cast<int>(bytes.size()));
  std::string copy;
  for (const auto& entry : fs::directory_iterator(files)) {
    if (entry.path().extension().empty()) copy = entry.path().string();
  }
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(fs_ops->Flush(fh), 0);
  EXPECT_EQ(fs_ops->Release(fh), 0);
  serial->Run([&](filer::TFiler& filer) { filer.OnProgress = nullptr; });
  EXPECT_EQ(test::ReadFile(drive / "KEPT.TXT"), bytes);
  // The copy, its marker (written as .new, then renamed) and the folder of the rename.
  for (const std::string& path : {copy, copy + ".pending.new", files})
    EXPECT_TRUE(synced.count(path)) << path;
}

TEST_F(Pending, ASendCutOffMidwayIsSentAgainButNotOverALaterPalmtopEdit) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(10000, 1));
  test::WriteFile(drive / "MEMO.TXT", "the palmtop's memo");
  Mount();
  // The far end goes silent once the first block of the send is in.
  const std::string bytes = test::RandomBytes(20000, 2);
  bool armed = true;
  serial->Run([&](filer::TFiler& filer) {
    filer.OnProgress = [&](int64_t, int64_t, int64_t done) {
      if (armed && done > 0) {
        armed = false;
        Silence(true);
      }
    };
  });
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Open("/C/BIG.BIN", O_WRONLY | O_TRUNC, &fh), 0);
  ASSERT_EQ(fs_ops->Write(fh, bytes.data(), bytes.size(), 0), 20000);
  EXPECT_EQ(fs_ops->Flush(fh), -EIO);
  EXPECT_EQ(fs_ops->Release(fh), -EIO);
  EXPECT_LT(fs::file_size(drive / "BIG.BIN"), 20000u);
  Silence(false);
  serial->Run([&](filer::TFiler& filer) { filer.OnProgress = nullptr; });
  // An edit of MEMO.TXT that cannot be sent, then the palmtop's user edits it too.
  WriteWhileSilent("/C/memo.txt", "mine");
  Unmount();
  Silence(false);
  test::WriteFile(drive / "MEMO.TXT", "edited on the palmtop meanwhile");

  Mount();
  EXPECT_FALSE(fs_ops->SendPending());
  EXPECT_EQ(test::ReadFile(drive / "BIG.BIN"), bytes);
  EXPECT_EQ(test::ReadFile(drive / "MEMO.TXT"), "edited on the palmtop meanwhile");
  EXPECT_EQ(ReadThrough("/C/memo.txt"), "edited on the palmtop meanwhile");
  EXPECT_EQ(PendingPaths(), std::vector<std::string>{"C:\\MEMO.TXT"}) << "the edit is kept";
  EXPECT_TRUE(fs_ops->Shutdown());
  EXPECT_EQ(test::ReadFile(drive / "MEMO.TXT"), "edited on the palmtop meanwhile");
}

TEST_F(Pending, AFullCacheDiskFailsTheWriteAndNeverEmptiesThePalmtopFile) {
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string kept = test::RandomBytes(5000, 3);
  test::WriteFile(drive / "DATA.BIN", kept);
  Mount();
  uint64_t fh = 0;
  ASSERT_EQ(fs_ops->Open("/C/DATA.BIN", O_WRONLY | O_TRUNC, &fh), 0);
  const std::string bytes(8192, 'x');
  int written = 0;
  {
    const testsupport::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.set());
    written = fs_ops->Write(fh, bytes.data(), bytes.size(), 0);
  }
  EXPECT_TRUE(written == -ENOSPC || written == -EFBIG) << written;
  EXPECT_EQ(fs_ops->Flush(fh), -ENOSPC);
  fs_ops->Release(fh);
  EXPECT_TRUE(fs_ops->Shutdown());
  EXPECT_EQ(test::ReadFile(drive / "DATA.BIN"), kept);
  EXPECT_TRUE(PendingPaths().empty());
}

TEST_F(Pending, CleanCopiesGoUnderTheCacheSizeUsedLongestAgoFirst) {
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN"})
    test::WriteFile(drive / name, test::RandomBytes(3000, name[0]));
  Mount(std::chrono::hours(1), 7000);
  for (const char* name : {"/C/A.BIN", "/C/B.BIN", "/C/C.BIN"}) ReadThrough(name);
  size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(DeviceFolder() + "/files"))
    copies += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(copies, 2u);
  sim->ClearRequests();
  EXPECT_EQ(ReadThrough("/C/C.BIN"), test::RandomBytes(3000, 'C'));
  EXPECT_EQ(CountOf(filer::fnOpenRead), 0u);
  EXPECT_EQ(ReadThrough("/C/A.BIN"), test::RandomBytes(3000, 'A'));
  EXPECT_EQ(CountOf(filer::fnOpenRead), 1u);
}

}  // namespace
