// The drive model on a real host directory: what a search lists (8.3 names, attributes,
// dates, "." and ".." below a root), names given to new files and directories, delete and
// make-directory outcomes, every way a path might try to leave its drive, and how often a
// request makes it read a host directory or look at an entry.
#include "dos_drive.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dos_status.h"

// Every opendir and lstat of this test program passes through here and is counted, then
// handed to the C library's own: the counts show how often the drive model reads a host
// directory and how many of its entries it looks at.
std::atomic<int> directory_reads{0};
std::atomic<int> entries_looked_at{0};

extern "C" DIR* opendir(const char* name) {
  using Real = DIR* (*)(const char*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "opendir"));
  ++directory_reads;
  return real(name);
}

extern "C" int lstat(const char* path, struct stat* st) {
  using Real = int (*)(const char*, struct stat*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "lstat"));
  ++entries_looked_at;
  return real(path, st);
}

namespace {

namespace fs = std::filesystem;
using palmsim::DosEntry;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class DosDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    root = fs::path(::testing::TempDir()) /
           ("dosdrive-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    drive = root / "drive";
    outside = root / "outside";
    fs::create_directories(drive / "SUB" / "EMPTY");
    fs::create_directories(outside);
    Put(outside / "SECRET.TXT", "secret");
    Put(drive / "README.TXT", "hello");
    SetTime(drive / "README.TXT", 836483697);  // 4 July 1996 12:34:57 UTC
    Put(drive / "lower.txt", "lower");
    Put(drive / "LongFileName.txt", "long");
    Put(drive / ".hidden", "dot");
    Put(drive / "RO.TXT", "read only");
    fs::permissions(drive / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    Put(drive / "SUB" / "A.TXT", "in sub");
    fs::create_symlink(outside / "SECRET.TXT", drive / "FILEOUT.TXT");
    fs::create_symlink(outside, drive / "LINKOUT");
    fs::create_symlink("SUB/A.TXT", drive / "LINKIN.TXT");
    drives = std::make_unique<palmsim::DosDrives>(std::map<char, std::string>{{'c', drive}});
  }
  void TearDown() override { fs::remove_all(root); }

  static void SetTime(const fs::path& path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  std::vector<std::string> Names(const std::string& path, uint8_t expected_status = 0) {
    std::vector<DosEntry> entries;
    EXPECT_EQ(drives->Find(path, &entries), expected_status) << path;
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }
  uint8_t OpenRead(const std::string& path, std::string* content = nullptr) {
    int fd = -1;
    const uint8_t status = drives->OpenRead(path, &fd);
    if (fd >= 0) {
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (content && n >= 0) content->assign(buffer, static_cast<size_t>(n));
      ::close(fd);
    }
    EXPECT_EQ(status == 0, fd >= 0) << path;
    return status;
  }
  uint8_t Create(const std::string& path, const std::string& content = "new") {
    int fd = -1;
    const uint8_t status = drives->CreateFile(path, &fd);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      ::close(fd);
    }
    return status;
  }

  fs::path root, drive, outside;
  std::unique_ptr<palmsim::DosDrives> drives;
};

TEST_F(DosDrive, RootListsDosNamesOnlyWithAttributesAndDates) {
  std::vector<DosEntry> entries;
  ASSERT_EQ(drives->Find("C:\\*.*", &entries), palmsim::kDosOk);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // No "." or ".." at a root; no long or dot names; no links that leave the drive.
  EXPECT_EQ(names,
            (std::vector<std::string>{"LINKIN.TXT", "LOWER.TXT", "README.TXT", "RO.TXT", "SUB"}));
  const auto find = [&](const std::string& name) {
    for (const auto& e : entries)
      if (e.name == name) return e;
    return DosEntry{};
  };
  EXPECT_EQ(find("README.TXT").attr, 0x20);
  EXPECT_EQ(find("README.TXT").size, 5u);
  EXPECT_EQ(find("README.TXT").date_time, 0x20E4645Cu);
  EXPECT_EQ(find("RO.TXT").attr, 0x21);
  EXPECT_EQ(find("SUB").attr, 0x10);
  EXPECT_EQ(find("SUB").size, 0u);
  EXPECT_EQ(find("LINKIN.TXT").size, 6u);  // a link inside the drive shows its target
}

TEST_F(DosDrive, SearchesBelowARootStartWithDotEntries) {
  EXPECT_EQ(Names("C:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "A.TXT", "EMPTY"}));
  EXPECT_EQ(Names("c:\\sub\\empty\\*.*"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(Names("C:\\SUB\\*.TXT"), (std::vector<std::string>{"A.TXT"}));
  EXPECT_EQ(Names("C:\\R*.*"), (std::vector<std::string>{"README.TXT", "RO.TXT"}));
  EXPECT_EQ(Names("C:\\SUB"), (std::vector<std::string>{"SUB"}));
  EXPECT_TRUE(Names("C:\\*.BAT", palmsim::kDosNoMoreFiles).empty());
  EXPECT_TRUE(Names("C:\\NOWHERE\\*.*", palmsim::kDosPathNotFound).empty());
  EXPECT_TRUE(Names("D:\\*.*", palmsim::kDosInvalidDrive).empty());
}

TEST_F(DosDrive, CaseVariantsOfOneNameShowOnce) {
  Put(drive / "DUP.TXT", "upper");
  Put(drive / "dup.txt", "lower");
  EXPECT_EQ(Names("C:\\DUP.*"), (std::vector<std::string>{"DUP.TXT"}));
  std::string content;
  EXPECT_EQ(OpenRead("C:\\dup.txt", &content), 0);
  EXPECT_EQ(content, "upper");
  // The first variant in byte order is one DOS does not see (a link leading out of the
  // drive): the next one stands for the name.
  fs::create_symlink(outside / "SECRET.TXT", drive / "HID.TXT");
  Put(drive / "hid.txt", "visible");
  EXPECT_EQ(Names("C:\\HID.*"), (std::vector<std::string>{"HID.TXT"}));
  EXPECT_EQ(OpenRead("C:\\HID.TXT", &content), 0);
  EXPECT_EQ(content, "visible");
}

TEST_F(DosDrive, PathsNeverLeaveTheDrive) {
  struct Case {
    std::string path;
    uint8_t status;
  };
  const std::string secret = (outside / "SECRET.TXT").string();
  const Case cases[] = {
      {"C:\\..\\..\\etc\\passwd", palmsim::kDosPathNotFound},
      {"C:\\..\\outside\\SECRET.TXT", palmsim::kDosPathNotFound},
      {"C:\\SUB\\..\\..\\outside\\SECRET.TXT", palmsim::kDosPathNotFound},
      {"C:\\SUB\\.\\..\\..\\outside\\SECRET.TXT", palmsim::kDosPathNotFound},
      {"C:\\LINKOUT\\SECRET.TXT", palmsim::kDosPathNotFound},  // a link to a directory outside
      {"C:\\FILEOUT.TXT", palmsim::kDosFileNotFound},          // a link to a file outside
      {secret, palmsim::kDosInvalidDrive},                     // an absolute host path
      {"/etc/passwd", palmsim::kDosInvalidDrive},
      {"\\etc\\passwd", palmsim::kDosInvalidDrive},
      {"C:" + secret, palmsim::kDosPathNotFound},
      {"C:\\" + secret, palmsim::kDosPathNotFound},
      {"C:/etc/passwd", palmsim::kDosPathNotFound},
      {std::string("C:\\README.TXT\0/../../x", 22), palmsim::kDosPathNotFound},
      {"C:\\README.TXT\\..\\..\\x", palmsim::kDosPathNotFound},
      {"E:\\README.TXT", palmsim::kDosInvalidDrive},
      // Inside the drive all is well, whatever the route:
      {"C:\\SUB\\..\\README.TXT", palmsim::kDosOk},
      {"C:README.TXT", palmsim::kDosOk},
      {"c:\\readme.txt", palmsim::kDosOk},
      {"C:\\LINKIN.TXT", palmsim::kDosOk},
  };
  for (const auto& c : cases) {
    std::string content;
    EXPECT_EQ(OpenRead(c.path, &content), c.status) << c.path;
    EXPECT_NE(content, "secret") << c.path;
  }
  // Writing, deleting and creating directories are held to the same bounds.
  EXPECT_EQ(Create("C:\\FILEOUT.TXT"), palmsim::kDosAccessDenied);
  EXPECT_EQ(Create("C:\\LINKOUT\\NEW.TXT"), palmsim::kDosPathNotFound);
  EXPECT_EQ(Create("C:\\..\\outside\\SECRET.TXT"), palmsim::kDosPathNotFound);
  EXPECT_EQ(drives->Delete("C:\\FILEOUT.TXT"), palmsim::kDosFileNotFound);
  EXPECT_EQ(drives->Delete("C:\\..\\outside\\SECRET.TXT"), palmsim::kDosPathNotFound);
  EXPECT_EQ(drives->MakeDir("C:\\..\\ESCAPE"), palmsim::kDosPathNotFound);
  EXPECT_EQ(drives->MakeDir("C:\\LINKOUT\\ESCAPE"), palmsim::kDosPathNotFound);
  EXPECT_TRUE(Names("C:\\LINKOUT\\*.*", palmsim::kDosPathNotFound).empty());
  EXPECT_TRUE(Names("C:\\..\\*.*", palmsim::kDosPathNotFound).empty());
  EXPECT_EQ(Slurp(outside / "SECRET.TXT"), "secret");
  EXPECT_TRUE(fs::is_symlink(drive / "FILEOUT.TXT"));
  EXPECT_FALSE(fs::exists(root / "ESCAPE"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
}

// A path that passes through the same directories again and again ("SUB\EMPTY\..\..\"
// 125 times, 2000 bytes) reads each of them at most once per request, so that its cost
// grows with its length and not with its length times the size of the directories it
// passes.
TEST_F(DosDrive, ALongPathReadsEachDirectoryAtMostOnce) {
  std::string path = "C:\\";
  for (int i = 0; i < 125; ++i) path += "SUB\\EMPTY\\..\\..\\";
  struct Case {
    const char* what;
    std::function<uint8_t()> run;
    uint8_t status;
  };
  const Case cases[] = {
      {"open", [&] { return OpenRead(path + "README.TXT"); }, palmsim::kDosOk},
      {"search",
       [&] {
         std::vector<DosEntry> entries;
         return drives->Find(path + "*.TXT", &entries);
       },
       palmsim::kDosOk},
      {"create", [&] { return Create(path + "NEW.TXT"); }, palmsim::kDosOk},
      {"delete", [&] { return drives->Delete(path + "NEW.TXT"); }, palmsim::kDosOk},
      {"mkdir", [&] { return drives->MakeDir(path + "NEWDIR"); }, palmsim::kDosOk},
      {"missing", [&] { return OpenRead(path + "NONE.TXT"); }, palmsim::kDosFileNotFound},
  };
  for (const auto& c : cases) {
    directory_reads = 0;
    EXPECT_EQ(c.run(), c.status) << c.what;
    EXPECT_LE(directory_reads, 2) << c.what << ": the root and SUB, once each at most";
  }
}

// An open in a folder of many files looks at the entries on its path only, not at every
// entry of each folder it passes; a name spelt in upper case on the host is found without
// reading the folder at all. A search looks at each entry it lists.
TEST_F(DosDrive, AnOpenLooksOnlyAtTheEntriesOnItsPath) {
  fs::create_directories(drive / "MANY");
  for (int i = 0; i < 50; ++i) Put(drive / "MANY" / ("F" + std::to_string(i) + ".TXT"), "x");
  Put(drive / "MANY" / "low.txt", "low");
  struct Case {
    const char* path;
    const char* content;
    int looked_at;
    int reads;
  };
  const Case cases[] = {
      {"C:\\MANY\\F7.TXT", "x", 2, 0},     // MANY and F7.TXT
      {"C:\\many\\f7.txt", "x", 2, 0},     // the same names as DOS makes them
      {"C:\\MANY\\LOW.TXT", "low", 3, 1},  // MANY, no LOW.TXT, then low.txt
  };
  for (const auto& c : cases) {
    entries_looked_at = directory_reads = 0;
    std::string content;
    EXPECT_EQ(OpenRead(c.path, &content), palmsim::kDosOk) << c.path;
    EXPECT_EQ(content, c.content) << c.path;
    EXPECT_EQ(entries_looked_at, c.looked_at) << c.path;
    EXPECT_EQ(directory_reads, c.reads) << c.path;
  }
  entries_looked_at = 0;
  EXPECT_EQ(Names("C:\\MANY\\*.*").size(), 53u);
  EXPECT_EQ(entries_looked_at, 52) << "MANY and the 51 files";
}

TEST_F(DosDrive, NewFilesGetTheNameDosGivesThem) {
  EXPECT_EQ(Create("C:\\LongFileName.Text", "made"), palmsim::kDosOk);
  EXPECT_EQ(Slurp(drive / "LONGFILE.TEX"), "made");
  EXPECT_EQ(Create("C:\\SUB\\new.c"), palmsim::kDosOk);
  EXPECT_TRUE(fs::exists(drive / "SUB" / "NEW.C"));
  // An existing name is found whatever its case and replaced, not doubled.
  EXPECT_EQ(Create("C:\\LOWER.TXT", "replaced"), palmsim::kDosOk);
  EXPECT_EQ(Slurp(drive / "lower.txt"), "replaced");
  EXPECT_FALSE(fs::exists(drive / "LOWER.TXT"));
  // Names that cannot be written.
  EXPECT_EQ(Create("C:\\RO.TXT"), palmsim::kDosAccessDenied);
  EXPECT_EQ(Slurp(drive / "RO.TXT"), "read only");
  EXPECT_EQ(Create("C:\\SUB"), palmsim::kDosAccessDenied);
  EXPECT_EQ(Create("C:\\A*.TXT"), palmsim::kDosPathNotFound);
  EXPECT_EQ(Create("C:\\NODIR\\X.TXT"), palmsim::kDosPathNotFound);
  EXPECT_EQ(Create("D:\\X.TXT"), palmsim::kDosInvalidDrive);
}

TEST_F(DosDrive, DeleteAndMakeDirectory) {
  struct Case {
    const char* what;
    uint8_t status;
    bool delete_op;
  };
  const Case cases[] = {
      {"C:\\README.TXT", palmsim::kDosOk, true},
      {"C:\\README.TXT", palmsim::kDosFileNotFound, true},
      {"C:\\RO.TXT", palmsim::kDosAccessDenied, true},
      {"C:\\SUB", palmsim::kDosAccessDenied, true},  // not empty
      {"C:\\SUB\\EMPTY", palmsim::kDosOk, true},
      {"C:\\NODIR\\X", palmsim::kDosPathNotFound, true},
      {"C:\\", palmsim::kDosPathNotFound, true},  // the root itself
      {"C:\\LINKIN.TXT", palmsim::kDosOk, true},  // the link goes, its target stays
      {"D:\\X", palmsim::kDosInvalidDrive, true},
      {"C:\\NEWDIRECTORY", palmsim::kDosOk, false},
      {"C:\\NEWDIREC", palmsim::kDosAccessDenied, false},  // exists now, under its 8.3 name
      {"C:\\README.TX", palmsim::kDosOk, false},
      {"C:\\RO.TXT", palmsim::kDosAccessDenied, false},
      {"C:\\NODIR\\X", palmsim::kDosPathNotFound, false},
      {"C:\\BAD+NAME", palmsim::kDosPathNotFound, false},
      {"D:\\X", palmsim::kDosInvalidDrive, false},
  };
  for (const auto& c : cases) {
    const uint8_t status = c.delete_op ? drives->Delete(c.what) : drives->MakeDir(c.what);
    EXPECT_EQ(status, c.status) << (c.delete_op ? "delete " : "mkdir ") << c.what;
  }
  EXPECT_FALSE(fs::exists(drive / "README.TXT"));
  EXPECT_TRUE(fs::exists(drive / "RO.TXT"));
  EXPECT_FALSE(fs::exists(drive / "SUB" / "EMPTY"));
  EXPECT_FALSE(fs::is_symlink(drive / "LINKIN.TXT"));
  EXPECT_EQ(Slurp(drive / "SUB" / "A.TXT"), "in sub");
  EXPECT_TRUE(fs::is_directory(drive / "NEWDIREC"));
  EXPECT_TRUE(fs::is_directory(drive / "README.TX"));
}

TEST_F(DosDrive, BadDriveMapsAreRefused) {
  EXPECT_THROW(palmsim::DosDrives({{'G', drive.string()}}), std::invalid_argument);
  EXPECT_THROW(palmsim::DosDrives({{'C', (root / "missing").string()}}), std::runtime_error);
  EXPECT_THROW(palmsim::DosDrives({{'C', (drive / "README.TXT").string()}}), std::runtime_error);
}

}  // namespace
