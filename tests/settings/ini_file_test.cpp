// Settings-file module: value rules, byte-exact edits in place, failures and garbage input,
// and many values read from one reading of the file and written by one writing of it.
#include "ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_events.h"
#include "port_table.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ini_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Parlane.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const std::string& content) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string Get() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // One change through a Load and a Store of its own.
  static void Change(TIniFile& ini, const std::function<void(TIniText&)>& change) {
    TIniText text = ini.Load();
    change(text);
    ini.Store(text);
  }

  fs::path dir_;
  std::string path_;
};

const char* const kSample =
    "; settings of the palmtop file manager\r\n"
    "[Settings]\r\n"
    "SaveOnExit=1\r\n"
    "  port = 2  \r\n"
    "Empty=\r\n"
    "Word=abc\r\n"
    "Signed=-17\r\n"
    "Plus=+4\r\n"
    "Spaced= 12 \r\n"
    "Mixed=12ab\r\n"
    "Huge=99999999999\r\n"
    "Two=2\r\n"
    "Directory=C:\\DATA\\NEW\r\n"
    "Quoted=\"x\"\r\n"
    ";Commented=5\r\n"
    "Noted=3 ; 0 = COM1 ... 3 = COM4\r\n"
    "Tabbed=C:\\A B\t;drive\r\n"
    "Semi=a;b\r\n"
    "Leading=;x ; y\r\n"
    "NoEquals\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "\r\n"
    "[debugsettings]\r\n"
    "DebugFileName=C:\\TMP\\FILER.OUT\r\n"
    "[Settings]\r\n"
    "Later=7\r\n";

struct StringCase {
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(IniFileTest, ReadsStringsByProfileRules) {
  Put(kSample);
  TIniFile ini(path_);
  const StringCase cases[] = {
      {"Settings", "SaveOnExit", "1"},
      {"SETTINGS", "saveonexit", "1"},             // names ignore case
      {"Settings", "Port", "2"},                   // blanks around key and value dropped
      {"Settings", "Empty", ""},                   // present but empty: empty, not default
      {"Settings", "Missing", "<def>"},            // missing key
      {"Nowhere", "SaveOnExit", "<def>"},          // missing section
      {"Settings", "Directory", "C:\\DATA\\NEW"},  // backslashes as they stand
      {"Settings", "Quoted", "\"x\""},
      {"Settings", "Commented", "<def>"},  // comment lines are not settings
      {"Settings", ";Commented", "<def>"},
      {"Settings", "Noted", "3"},  // a ';' after a blank starts a comment
      {"Settings", "Tabbed", "C:\\A B"},
      {"Settings", "Semi", "a;b"},    // not inside a word
      {"Settings", "Leading", ";x"},  // nor at the value's start
      {"Settings", "NoEquals", "<def>"},
      {"Settings", "Dup", "first"},    // first of two keys
      {"Settings", "Later", "<def>"},  // only the first section of a name counts
      {"DebugSettings", "DebugFileName", "C:\\TMP\\FILER.OUT"},
      {"DebugSettings", "SaveOnExit", "<def>"},  // keys do not leak across sections
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.Load().ReadString(c.section, c.key, "<def>"), c.expected)
        << "[" << c.section << "] " << c.key;
}

struct NumberCase {
  const char* key;
  int integer;   // ReadInteger with default 99
  bool boolean;  // ReadBool with default true
};

TEST_F(IniFileTest, ReadsIntegersAndBooleansAsNumbers) {
  Put(kSample);
  TIniFile ini(path_);
  const NumberCase cases[] = {
      {"SaveOnExit", 1, true}, {"Port", 2, true},  {"Signed", -17, true}, {"Plus", 4, true},
      {"Spaced", 12, true},    {"Two", 2, true},   {"Empty", 99, true},   {"Word", 99, true},
      {"Mixed", 99, true},     {"Huge", 99, true}, {"Missing", 99, true}, {"Noted", 3, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.Load().ReadInteger("Settings", c.key, 99), c.integer) << c.key;
    EXPECT_EQ(ini.Load().ReadBool("Settings", c.key, true), c.boolean) << c.key;
  }
  // A non-number gives the default whichever it is; a zero is false.
  EXPECT_FALSE(ini.Load().ReadBool("Settings", "Word", false));
  Put("[Settings]\nOff=0\nMinusZero=-0\n");
  EXPECT_FALSE(ini.Load().ReadBool("Settings", "Off", true));
  EXPECT_FALSE(ini.Load().ReadBool("Settings", "MinusZero", true));
}

TEST_F(IniFileTest, WriteReplacesOneValueAndKeepsEveryOtherByte) {
  Put(kSample);
  TIniFile ini(path_);
  Change(ini, [&](TIniText& t) { t.WriteInteger("settings", "PORT", 3); });
  Change(ini, [&](TIniText& t) { t.WriteString("Settings", "Empty", "now"); });
  Change(ini, [&](TIniText& t) { t.WriteInteger("Settings", "Noted", 1); });
  Change(ini,
         [&](TIniText& t) { t.WriteString("DEBUGSETTINGS", "debugfilename", "D:\\LOGS\\A.OUT"); });

  std::string expected = kSample;
  expected.replace(expected.find("  port = 2  "), 12, "  port = 3  ");
  expected.replace(expected.find("Empty=\r\n"), 8, "Empty=now\r\n");
  expected.replace(expected.find("Noted=3 ;"), 9, "Noted=1 ;");  // the comment stays
  expected.replace(expected.find("C:\\TMP\\FILER.OUT"), 16, "D:\\LOGS\\A.OUT");
  EXPECT_EQ(Get(), expected);
  EXPECT_EQ(ini.Load().ReadString("DebugSettings", "DebugFileName", ""), "D:\\LOGS\\A.OUT");
}

TEST_F(IniFileTest, WriteAddsMissingKeyAtSectionEndAndMissingSectionAtFileEnd) {
  Put("[Settings]\nPort=1\n\n[DebugSettings]\nDebugMode=0");  // LF ends, no last end
  TIniFile ini(path_);
  Change(ini, [&](TIniText& t) { t.WriteBool("Settings", "AutoConnect", true); });
  Change(ini, [&](TIniText& t) { t.WriteString("DebugSettings", "DebugFileName", "/tmp/x"); });
  Change(ini, [&](TIniText& t) { t.WriteInteger("Other", "Value", -5); });
  EXPECT_EQ(Get(),
            "[Settings]\nPort=1\nAutoConnect=1\n\n"
            "[DebugSettings]\nDebugMode=0\nDebugFileName=/tmp/x\n"
            "\n[Other]\nValue=-5\n");
  EXPECT_EQ(ini.Load().ReadInteger("Other", "Value", 0), -5);
}

TEST_F(IniFileTest, AddedLinesEndLikeTheFilesFirstLine) {
  Put("[A]\r\nx=1\r\n");
  TIniFile ini(path_);
  Change(ini, [&](TIniText& t) { t.WriteString("A", "y", "2"); });
  Change(ini, [&](TIniText& t) { t.WriteString("B", "z", "3"); });
  EXPECT_EQ(Get(), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
}

TEST_F(IniFileTest, FirstWriteCreatesFileAndDirectory) {
  path_ = (dir_ / "config" / "Parlane.ini").string();
  TIniFile ini(path_);
  Change(ini, [&](TIniText& t) { t.WriteBool("Settings", "SaveOnExit", false); });
  Change(ini, [&](TIniText& t) {
    t.WriteString("DebugSettings", "DebugFileName", "C:\\TMP\\FILER.OUT");
  });
  EXPECT_EQ(Get(),
            "[Settings]\nSaveOnExit=0\n\n[DebugSettings]\nDebugFileName=C:\\TMP\\FILER.OUT\n");
  EXPECT_FALSE(ini.Load().ReadBool("Settings", "SaveOnExit", true));
}

TEST_F(IniFileTest, WriteThroughSymbolicLinkKeepsTheLink) {
  Put("[S]\nk=1\n");
  fs::path link = dir_ / "link.ini";
  fs::create_symlink(path_, link);
  TIniFile ini(link.string());
  Change(ini, [&](TIniText& t) { t.WriteString("S", "k", "2"); });
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Get(), "[S]\nk=2\n");
}

TEST_F(IniFileTest, UnwritableFileRaisesWithBaseNameAndLeavesFileAlone) {
  // A directory standing where the file should be: fails for root too.
  fs::create_directories(dir_ / "Parlane.ini");
  TIniFile blocked(path_);
  try {
    Change(blocked, [&](TIniText& t) { t.WriteString("Settings", "Port", "1"); });
    FAIL() << "write did not raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to write to Parlane.ini");
  }
  EXPECT_EQ(blocked.Load().ReadString("Settings", "Port", "d"), "d");

  // A parent that is a file.
  TIniFile under_file((fs::path(dir_) / "plain" / "Parlane.ini").string());
  { std::ofstream(dir_ / "plain") << "x"; }
  EXPECT_THROW(Change(under_file, [&](TIniText& t) { t.WriteBool("S", "k", true); }),
               std::runtime_error);
}

TEST_F(IniFileTest, NamesAndValuesThatCannotBeOneLineAreRefused) {
  Put("[S]\nk=1\n");
  TIniFile ini(path_);
  const std::string before = Get();
  struct Bad {
    const char* section;
    const char* key;
    const char* value;
  };
  const Bad cases[] = {
      {"S", "k", "two\nlines"}, {"S", "k", "cr\rhere"}, {"S", "a=b", "1"}, {"S", "", "1"},
      {"", "k", "1"},           {"S]x", "k", "1"},      {"S", ";k", "1"},  {"S\n", "k", "1"},
      {"S", "k", "/a ;b"},  // would read back as "/a"
  };
  for (const auto& c : cases) {
    EXPECT_THROW(Change(ini, [&](TIniText& t) { t.WriteString(c.section, c.key, c.value); }),
                 std::runtime_error)
        << c.section << " " << c.key;
  }
  EXPECT_EQ(Get(), before);
}

TEST_F(IniFileTest, GarbageFilesGiveDefaults) {
  TIniFile ini(path_);
  // Missing file.
  EXPECT_EQ(ini.Load().ReadInteger("Settings", "Port", 7), 7);

  // Random bytes, including NULs and stray brackets and equals signs.
  std::mt19937 rng(42);
  std::string noise;
  for (int i = 0; i < 65536; ++i) noise.push_back(static_cast<char>(rng() & 0xFF));
  Put(noise);
  EXPECT_EQ(ini.Load().ReadInteger("Settings", "Port", 7), 7);
  EXPECT_EQ(ini.Load().ReadString("Settings", "Directory", "\\"), "\\");

  // Keys without any section; a section with no closing bracket; one enormous line.
  Put("Port=3\n[Settings\nBaudRate=4\n" + std::string(200000, 'x') + "\n");
  EXPECT_EQ(ini.Load().ReadInteger("Settings", "Port", 7), 7);
  EXPECT_EQ(ini.Load().ReadInteger("Settings", "BaudRate", 5), 4);

  // A file too large to be a settings file: defaults on read, refused on write.
  Put("[Settings]\nPort=3\n" + std::string(TIniFile::kMaxFileSize, '\n'));
  EXPECT_EQ(ini.Load().ReadInteger("Settings", "Port", 7), 7);
  const auto size = fs::file_size(path_);
  EXPECT_THROW(Change(ini, [&](TIniText& t) { t.WriteInteger("Settings", "Port", 1); }),
               std::runtime_error);
  EXPECT_EQ(fs::file_size(path_), size);

  // Not a regular file.
  fs::remove(path_);
  fs::create_directories(path_);
  EXPECT_EQ(ini.Load().ReadString("Settings", "Port", "d"), "d");
}

// A settings file that is there but cannot be read is named in the warning, with the
// reason, and reads as defaults; a FIFO never hangs the read. A byte-order mark before the
// first section is no reason: the file is read, and a change keeps the mark.
TEST_F(IniFileTest, AFileThatCannotBeReadIsNamedInAWarning) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;  // nullptr: read as it stands, no warning
  };
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) {}, nullptr},
      {"directory", [](const std::string& p) { fs::create_directories(p); }, "is a directory"},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "is not a regular file"},
      {"too large",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary) << "[Settings]\nPort=3\n"
                                            << std::string(TIniFile::kMaxFileSize, '\n');
       },
       "is larger than 4 MiB"},
      {"byte-order mark",
       [](const std::string& p) {
         std::ofstream(p, std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\nPort=3\r\n";
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A control byte in the folder's name is shown as '?'.
    const fs::path folder = dir_ / (std::string(c.what) + "\x1b[2J");
    fs::create_directories(folder);
    const std::string path = (folder / "Parlane.ini").string();
    c.make(path);
    const TIniText text = TIniFile(path).Load();
    if (!c.reason) {
      EXPECT_EQ(text.Warning(), "");
      const bool has_file = fs::exists(path);
      EXPECT_EQ(text.ReadInteger("Settings", "Port", 7), has_file ? 3 : 7);
      continue;
    }
    EXPECT_EQ(text.Warning(), "The settings file " + (dir_ / c.what).string() +
                                  "?[2J/Parlane.ini " + c.reason + ": its settings are not used");
    EXPECT_EQ(text.ReadInteger("Settings", "Port", 7), 7);
  }

  // A change to the file with the mark edits its value and keeps the mark.
  TIniFile marked((dir_ / "byte-order mark\x1b[2J" / "Parlane.ini").string());
  Change(marked, [](TIniText& t) {
    t.WriteInteger("Settings", "Port", 1);
    t.WriteInteger("Settings", "BaudRate", 4);
  });
  std::ifstream in(marked.FileName(), std::ios::binary);
  std::ostringstream back;
  back << in.rdbuf();
  EXPECT_EQ(back.str(), "\xEF\xBB\xBF[Settings]\r\nPort=1\r\nBaudRate=4\r\n");
}

// A file of the largest size, nearly all blank lines: one Load serves every read, and
// one Store writes every change, in place, with every other byte kept.
TEST_F(IniFileTest, OneLoadServesEveryReadAndOneStoreEveryChange) {
  const std::string head = "[Settings]\nPort=3\nDrive=D\n";
  const std::string blank(TIniFile::kMaxFileSize - head.size() - 64, '\n');
  Put(head + blank + "[Ports]\nCOM2=/dev/ttyUSB0\n");
  TIniFile ini(path_);
  testsupport::FileEvents events(path_);

  TIniText text = ini.Load();
  EXPECT_EQ(text.ReadInteger("Settings", "Port", 0), 3);
  EXPECT_EQ(text.ReadString("Settings", "Drive", "C"), "D");
  EXPECT_EQ(text.ReadString("Ports", "COM2", ""), "/dev/ttyUSB0");
  EXPECT_EQ(text.ReadString("Ports", "COM3", "/dev/ttyS2"), "/dev/ttyS2");
  EXPECT_EQ(events.Take(), (testsupport::FileEvents::Counts{1, 0}));

  text.WriteInteger("Settings", "Port", 1);
  text.WriteBool("Settings", "SaveOnExit", false);
  text.WriteString("Ports", "COM3", "/dev/ttyACM0");
  ini.Store(text);
  EXPECT_EQ(events.Take(), (testsupport::FileEvents::Counts{0, 1}));
  EXPECT_EQ(Get(), "[Settings]\nPort=1\nDrive=D\nSaveOnExit=0\n" + blank +
                       "[Ports]\nCOM2=/dev/ttyUSB0\nCOM3=/dev/ttyACM0\n");

  // A change that would take the text past the largest size is refused, and the text
  // stays as it was.
  EXPECT_THROW(text.WriteString("Settings", "Long", std::string(64, 'x')), std::runtime_error);
  EXPECT_EQ(text.Content(), Get());
}

TEST_F(IniFileTest, WrittenValuesReadBackExactly) {
  TIniFile ini(path_);
  const std::string values[] = {"",      "C:\\", "\\\\server\\share", "/home/u/My Files",
                                "a=b=c", "[x]",  ";not a comment"};
  for (const auto& v : values) {
    Change(ini, [&](TIniText& t) { t.WriteString("Settings", "Directory", v); });
    EXPECT_EQ(ini.Load().ReadString("Settings", "Directory", "<def>"), v);
  }
  for (int v : {0, -1, 2147483647, -2147483647 - 1}) {
    Change(ini, [&](TIniText& t) { t.WriteInteger("Settings", "Port", v); });
    EXPECT_EQ(ini.Load().ReadInteger("Settings", "Port", 5), v);
  }
  EXPECT_EQ(Get(), "[Settings]\nDirectory=;not a comment\nPort=-2147483648\n");
}

// The help page's example settings file, copied as it stands, gives the values it shows.
TEST_F(IniFileTest, TheHelpPagesExampleReadsAsItShows) {
  std::ifstream in(PARLANE_HELP_DIR "/settings.html", std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string page = read.str();
  const std::size_t begin = page.find("<pre>\n");
  const std::size_t end = page.find("</pre>");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const TIniText text(page.substr(begin + 6, end - begin - 6), "Parlane.ini");
  EXPECT_EQ(text.ReadString("Settings", "Port", "<def>"), "0");
  EXPECT_EQ(text.ReadString("Settings", "BaudRate", "<def>"), "5");
  EXPECT_EQ(text.ReadString("Settings", "AutoConnect", "<def>"), "0");
  EXPECT_EQ(text.ReadString("Ports", "COM1", "<def>"), "/dev/ttyUSB0");
}

// The [Ports] table: read over the defaults, and written only where a device changed.
TEST(PortTable, NamesDevicesOverTheDefaultsAndWritesOnlyChanges) {
  const settings::PortDevices defaults = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  TIniText text("[Settings]\r\nPort=1\r\n[ports]\r\ncom2=/dev/ttyUSB0 ; the adapter\r\n",
                "Parlane.ini");
  settings::PortDevices devices = settings::ReadPortDevices(text, defaults);
  EXPECT_EQ(devices,
            (settings::PortDevices{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyS3"}));
  settings::WritePortDevices(text, devices, defaults);  // nothing changed: nothing written
  devices[1] = "/dev/serial/by-id/usb-X";
  devices[3] = "/dev/ttyACM0";
  settings::WritePortDevices(text, devices, defaults);
  EXPECT_EQ(text.Content(),
            "[Settings]\r\nPort=1\r\n[ports]\r\ncom2=/dev/serial/by-id/usb-X ; the adapter\r\n"
            "COM4=/dev/ttyACM0\r\n");
  EXPECT_EQ(settings::ReadPortDevices(text, defaults), devices);
}

TEST(PortTable, TheFileIsInTheConfigurationDirectory) {
  // The environment is put back afterwards, whatever it held.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(settings::SettingsFilePath(), "/cfg/Parlane.ini");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // a relative one is ignored, as XDG's rules say
  EXPECT_EQ(settings::SettingsFilePath(), "/home/u/.config/Parlane.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settings::SettingsFilePath(), "/home/u/.config/Parlane.ini");
  for (const auto& [name, value] : saved) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
}

}  // namespace
