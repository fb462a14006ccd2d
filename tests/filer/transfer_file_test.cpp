// The local side of a receive without a link: stale temporary files of a killed receive,
// and an earlier file in a directory this user cannot write.
#include "transfer_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exceptions.h"
#include "temporary_file.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ReceiveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("receive-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }

  // Receives bytes into path as a receive that went well does.
  static void Receive(const fs::path& path, const std::string& bytes) {
    filer::TransferFile file;
    ASSERT_TRUE(file.CreateForReceiving(path.string()));
    file.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    file.Commit();
  }

  fs::path dir;
};

TEST_F(ReceiveFolder, OnlyStaleTemporaryFilesOfTheirOwnPatternAreRemoved) {
  struct Case {
    const char* name;
    bool old;      // unchanged for an hour
    bool locked;   // a live receive holds it
    bool removed;  // by the next receive into the folder
  };
  const Case cases[] = {
      {".A.TXT.parlane-123456.part", true, false, true},  // its maker was killed
      {".B.TXT.parlane-000001.part", true, false, true},
      {".A.TXT.parlane-234567.part", false, false, false},  // may be in the making
      {".A.TXT.parlane-345678.part", true, true, false},    // a receive still running
      {".A.TXT.part-123456", true, false, false},           // not this pattern
      {"A.TXT.parlane-123456.part", true, false, false},
      {".parlane-123456.part", true, false, false},
      {".A.TXT.parlane-12345x.part", true, false, false},
  };
  std::vector<int> locks;
  for (const Case& c : cases) {
    WriteAll(dir / c.name, "x");
    if (c.old) {
      const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
    }
    if (c.locked) {
      locks.push_back(::open((dir / c.name).c_str(), O_RDONLY));
      ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
  }
  // A link or a folder of that name is not a file a receive left.
  fs::create_directory(dir / ".C.TXT.parlane-111111.part");
  fs::create_symlink(dir / "A.TXT", dir / ".D.TXT.parlane-222222.part");

  Receive(dir / "A.TXT", "new");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".C.TXT.parlane-111111.part"));
  EXPECT_TRUE(fs::is_symlink(dir / ".D.TXT.parlane-222222.part"));
  EXPECT_EQ(ReadAll(dir / "A.TXT"), "new");
  for (int fd : locks) ::close(fd);

  // The settings file is written through the same kind of file: it takes the pattern.
  std::string made;
  const int fd = filer::CreateTemporaryFile(dir.string(), "parlane.ini", 0600, &made);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(filer::IsTemporaryFileName(fs::path(made).filename().string())) << made;
  EXPECT_EQ(fs::path(made).parent_path(), dir);
  ::close(fd);
}

// In a folder this user cannot write, the earlier file is rewritten in place once the
// whole file is in a temporary file in the user's temporary directory. Run in a child
// process, as an ordinary user when the tests run as root (root may write anywhere).
TEST_F(ReceiveFolder, FileInAFolderThatCannotBeWrittenIsRewrittenInPlace) {
  const fs::path locked_dir = dir / "readonly";
  const fs::path tmp = dir / "tmp";
  fs::create_directories(locked_dir);
  fs::create_directories(tmp);
  WriteAll(locked_dir / "F.TXT", "earlier contents, longer than the new ones");
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const fs::path& p : {dir, locked_dir, tmp, locked_dir / "F.TXT"})
      ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(locked_dir, fs::perms::owner_read | fs::perms::owner_exec);
  struct stat before {};
  ASSERT_EQ(::stat((locked_dir / "F.TXT").c_str(), &before), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    filer::TransferFile file;
    if (!file.CreateForReceiving((locked_dir / "F.TXT").string())) ::_exit(3);
    if (fs::is_empty(tmp)) ::_exit(4);  // the whole file waits there first
    const std::string bytes = "new";
    try {
      file.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      file.Commit();
    } catch (const filer::EInOutError&) {
      ::_exit(5);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(ReadAll(locked_dir / "F.TXT"), "new");
  struct stat after {};
  ASSERT_EQ(::stat((locked_dir / "F.TXT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, rewritten";
  EXPECT_EQ(std::distance(fs::directory_iterator(locked_dir), {}), 1);
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary copy is gone";
}

}  // namespace

namespace {

// Every put reads its source through this: a named pipe with no writer must not hold the
// open for ever, and only a regular file is taken.
TEST_F(ReceiveFolder, OnlyARegularFileIsOpenedAsASourceAndAPipeNeverBlocks) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "sub");
  WriteAll(dir / "plain", "bytes");
  filer::TransferFile file;
  EXPECT_FALSE(file.OpenForReading((dir / "pipe").string()));
  EXPECT_FALSE(file.OpenForReading((dir / "sub").string()));
  ASSERT_TRUE(file.OpenForReading((dir / "plain").string()));
  uint8_t buffer[16];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
}

}  // namespace
