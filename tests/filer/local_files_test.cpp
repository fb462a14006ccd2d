// The local-file layer against the real system calls: built for Linux and for Windows
// (where it runs under wine), so that each platform file is held to the same rules.
#include "local_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "temporary_file.h"

namespace {

namespace local = filer::local;

std::string ReadAll(const std::string& path) {
  const int fd = local::OpenForReading(path);
  EXPECT_GE(fd, 0) << path;
  std::string text;
  char buffer[4096];
  long long n;
  while ((n = local::ReadSome(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  EXPECT_EQ(n, 0);
  local::Close(fd);
  return text;
}

void WriteNew(const std::string& path, const std::string& text) {
  const int fd = local::CreateNewFile(path, 0644);
  ASSERT_GE(fd, 0) << path << ": " << errno;
  ASSERT_EQ(local::WriteSome(fd, text.data(), text.size()), static_cast<long long>(text.size()));
  ASSERT_TRUE(local::Close(fd));
}

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    dir_ = local::TemporaryDirectory() + "/parlane-local-files-" + std::to_string(seed());
    ASSERT_TRUE(local::MakeDirectory(dir_)) << dir_;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

// Text-mode translation would turn "\n" into "\r\n" on Windows or stop at 0x1A.
TEST_F(LocalFiles, BytesGoInAndComeOutUnchanged) {
  const std::string bytes("a\nb\r\n\x1a\0\xff", 8);
  WriteNew(dir_ + "/bytes.bin", bytes);
  EXPECT_EQ(ReadAll(dir_ + "/bytes.bin"), bytes);
  local::FileInfo info;
  ASSERT_TRUE(local::Status(dir_ + "/bytes.bin", &info));
  EXPECT_TRUE(info.IsRegular());
  EXPECT_EQ(info.size, bytes.size());

  const int out = local::OpenForRewriting(dir_ + "/bytes.bin");
  ASSERT_GE(out, 0);
  EXPECT_EQ(local::WriteAt(out, "XY", 2, 2), 2);
  EXPECT_TRUE(local::Truncate(out, 5));
  local::Close(out);
  const int in = local::OpenForReading(dir_ + "/bytes.bin");
  char back[4] = {};
  EXPECT_EQ(local::ReadAt(in, back, 3, 2), 3);
  EXPECT_EQ(local::ReadAt(in, back, 3, 5), 0);  // at the end
  local::Close(in);
  EXPECT_EQ(std::string(back), "XY\n");
  EXPECT_EQ(ReadAll(dir_ + "/bytes.bin"), std::string("a\nXY\n"));
}

// std::rename and MoveFileW refuse an existing target on Windows.
TEST_F(LocalFiles, ReplaceTakesThePlaceOfAnExistingFile) {
  WriteNew(dir_ + "/old", "earlier contents");
  WriteNew(dir_ + "/new", "later");
  ASSERT_TRUE(local::ReplaceFile(dir_ + "/new", dir_ + "/old"));
  EXPECT_EQ(ReadAll(dir_ + "/old"), "later");
  EXPECT_FALSE(local::Exists(dir_ + "/new"));

  EXPECT_LT(local::CreateNewFile(dir_ + "/old", 0644), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(local::RemoveFile(dir_ + "/missing"));
  EXPECT_EQ(errno, ENOENT);
}

// Names are UTF-8 to the core; the system must see the same letters (UTF-16 on Windows).
TEST_F(LocalFiles, NamesKeepTheirLetters) {
  const std::string name =
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac.txt";  // "Grüße €.txt"
  WriteNew(dir_ + "/" + name, "x");
  std::vector<std::string> names;
  ASSERT_TRUE(local::ListNames(dir_, &names));
  EXPECT_EQ(names, std::vector<std::string>{name});
  std::string resolved;
  ASSERT_TRUE(local::RealPath(dir_ + "/" + name, &resolved));
  EXPECT_EQ(resolved.substr(resolved.size() - name.size()), name);
}

TEST_F(LocalFiles, ModificationTimeIsSetToTheSecond) {
  WriteNew(dir_ + "/dated", "x");
  const int64_t moment = 981173106;  // 2001-02-03 04:05:06 UTC
  ASSERT_TRUE(local::SetModificationTime(dir_ + "/dated", moment));
  local::FileInfo info;
  ASSERT_TRUE(local::Status(dir_ + "/dated", &info));
  EXPECT_EQ(info.mtime, moment);
  EXPECT_EQ(info.mtime_ns, moment * 1'000'000'000);
}

// A temporary file whose maker still holds it is kept however old it looks; one whose
// maker is gone is removed.
TEST_F(LocalFiles, StaleTemporaryFilesGoAndHeldOnesStay) {
  std::string held, left;
  const int held_fd = filer::CreateTemporaryFile(dir_, "held.txt", 0644, &held);
  ASSERT_GE(held_fd, 0);
  const int left_fd = filer::CreateTemporaryFile(dir_, "left.txt", 0644, &left);
  ASSERT_GE(left_fd, 0);
  local::Close(left_fd);
  const int second = local::OpenToInspect(held);
  ASSERT_GE(second, 0);
  EXPECT_FALSE(local::TryLock(second));
  local::Close(second);

  const int64_t hour_ago = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() -
                           3600;
  ASSERT_TRUE(local::SetModificationTime(held, hour_ago));
  ASSERT_TRUE(local::SetModificationTime(left, hour_ago));
  filer::RemoveStaleTemporaryFiles(dir_);
  EXPECT_TRUE(local::Exists(held));
  EXPECT_FALSE(local::Exists(left));
  local::Close(held_fd);
}

}  // namespace
