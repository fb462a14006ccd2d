// parlane-cli sync against the far end: the plan lines, what each side holds afterwards,
// the record, and that a sync right after another plans nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>

#include "cli_far_end.h"

namespace {

using test::CliFarEnd;
using test::CliRun;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// A moment well in the past, on an even second, so the palmtop's two-second steps keep it.
constexpr time_t kEpoch = 1700000000;

// Creates missing parent directories, writes the bytes and then sets the time. The order matters,
// since writing would move the modification time to now. The nanoseconds matter on the local side,
// where two edits can fall within one second.
void WriteAt(const fs::path& path, const std::string& bytes, time_t mtime, long ns = 0) {
  fs::create_directories(path.parent_path());
  test::WriteFile(path, bytes);
  const struct timespec times[2] = {{mtime, ns}, {mtime, ns}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Gives whole seconds, or -1 when the path cannot be examined, so a missing file fails a
// comparison with a real time.
time_t ModifiedAt(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Every file below dir with its bytes; the record left out.
Files Tree(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(e.path(), dir).string();
    // Only regular files count. An empty directory therefore makes no difference between two
    // trees, and a FIFO is never opened, where a read could wait for a writer. Keys are relative
    // to dir with forward slashes, such as "notes/b.txt", on the palmtop's side as well.
    if (e.is_regular_file() && relative != ".parlane-sync")
      files[relative] = test::ReadFile(e.path());
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A line counts once its newline is there: "a\nb" gives just "a". Empty lines are kept.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Pairs the local folder with C:\MEMOS, whose host folder is remote. Tests change files directly
// on either side between runs, and the record in the local folder carries the agreed state from
// one run to the next.
class Sync : public CliFarEnd {
 protected:
  void SetUp() override {
    CliFarEnd::SetUp();
    remote = drive / "MEMOS";
    fs::create_directories(remote);
  }

  // Puts the options between the command and the two directories. Tests that need another
  // directory or an environment of their own call Run instead.
  CliRun RunSync(std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"sync"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {local.string(), "C:\\MEMOS"});
    return Run(args);
  }

  // The plan's action lines (what stands before the totals line).
  static std::vector<std::string> Plan(const CliRun& run) {
    std::vector<std::string> plan;
    for (const std::string& line : Lines(run.out)) {
      // The totals line reads like "2 to get (15 bytes), 4 to put (35 bytes), 0 conflicts". It and
      // the summary after it are dropped, so an empty result means that nothing was planned.
      if (line.find(" to get (") != std::string::npos) break;
      plan.push_back(line);
    }
    return plan;
  }

  // Local: a.txt, notes/b.txt; palmtop: MEMO.TXT; then a first sync.
  void SyncedPair() {
    // These three files become the record's three entries, and the scenarios that delete files
    // depend on that count.
    WriteAt(local / "a.txt", "local a", kEpoch);
    WriteAt(local / "notes" / "b.txt", "local b", kEpoch);
    WriteAt(remote / "MEMO.TXT", "palm memo", kEpoch);
    const CliRun first = RunSync();
    ASSERT_EQ(first.status, 0) << first.err;
  }

  std::string Record() { return test::ReadFile(local / ".parlane-sync"); }

  fs::path remote;
};

TEST_F(Sync, FirstSyncOfDisjointTreesCopiesBothWaysKeepsDosNamesAndASecondPlansNothing) {
  WriteAt(local / "a.txt", "local a", kEpoch);
  WriteAt(local / "notes" / "b.txt", "local b", kEpoch);
  // Both long names cut to LONGNAME.TXT. The first one gets it and the second becomes
  // LONGNA~1.TXT, so the pair shows that neither overwrites the other.
  WriteAt(local / "longname1.txt", "first long", kEpoch);
  WriteAt(local / "longname2.txt", "second long", kEpoch);
  WriteAt(remote / "MEMO.TXT", "palm memo", kEpoch + 10);
  WriteAt(remote / "DIR" / "X.TXT", "palm x", kEpoch);

  const CliRun first = RunSync();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Plan(first), (std::vector<std::string>{
                             "get DIR/X.TXT",
                             "get MEMO.TXT",
                             "put a.txt -> A.TXT",
                             "put longname1.txt -> LONGNAME.TXT",
                             "put longname2.txt -> LONGNA~1.TXT",
                             "put notes/b.txt -> NOTES\\B.TXT",
                         }));
  // The gets are "palm x" and "palm memo", 6 + 9 = 15 bytes; the puts are 7 + 7 + 10 + 11 = 35
  // bytes. The summary's 50 bytes are the sum of the two.
  EXPECT_NE(first.out.find("2 to get (15 bytes), 4 to put (35 bytes), 0 conflicts"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("6 copied, 0 deleted, 0 skipped, 0 failed, 50 bytes in"),
            std::string::npos)
      << first.out;

  // The local side keeps its own long and lower-case names after the sync, and files from the
  // palmtop arrive here under their DOS names.
  const Files both = {{"DIR/X.TXT", "palm x"},
                      {"MEMO.TXT", "palm memo"},
                      {"a.txt", "local a"},
                      {"longname1.txt", "first long"},
                      {"longname2.txt", "second long"},
                      {"notes/b.txt", "local b"}};
  EXPECT_EQ(Tree(local), both);
  EXPECT_EQ(Tree(remote), (Files{{"DIR/X.TXT", "palm x"},
                                 {"MEMO.TXT", "palm memo"},
                                 {"A.TXT", "local a"},
                                 {"LONGNAME.TXT", "first long"},
                                 {"LONGNA~1.TXT", "second long"},
                                 {"NOTES/B.TXT", "local b"}}));
  // A received file carries the palmtop's date.
  EXPECT_EQ(ModifiedAt(local / "MEMO.TXT"), kEpoch + 10);
  // The record keeps each name with its DOS name.
  EXPECT_NE(Record().find("\tlongname2.txt\t11\t"), std::string::npos) << Record();
  // 11 is the size of "second long", which the record holds once for the local name and once for
  // the DOS name.
  EXPECT_NE(Record().find("\tLONGNA~1.TXT\t11\t"), std::string::npos) << Record();

  // The long names map the same way again: nothing to do, the record as it was.
  const std::string record = Record();
  // This run has to find LONGNA~1.TXT again for longname2.txt. A fresh choice of names that came
  // out differently would show up as new puts.
  const CliRun second = RunSync();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Plan(second).empty()) << second.out;
  EXPECT_EQ(Record(), record);
}

TEST_F(Sync, ADosNameTheRecordHoldsIsNotGivenToANewFile) {
  // As the only long name in the first sync, this file takes LONGNAME.TXT.
  WriteAt(local / "longname1.txt", "first long", kEpoch);
  ASSERT_EQ(RunSync().status, 0);
  // LONGNAME.TXT goes from the palmtop; longname3.txt, new here, cuts to the same name,
  // which still belongs to longname1.txt.
  fs::remove(remote / "LONGNAME.TXT");
  WriteAt(local / "longname3.txt", "third long", kEpoch);
  const CliRun run = RunSync();
  EXPECT_EQ(run.status, 0) << run.err;
  // Without --delete the missing palmtop file is just reported: longname1.txt is neither deleted
  // here nor sent again. Its record entry goes on reserving LONGNAME.TXT, which pushes
  // longname3.txt to LONGNA~1.TXT.
  EXPECT_EQ(Plan(run), (std::vector<std::string>{"keep longname1.txt (deleted on the other side)",
                                                 "put longname3.txt -> LONGNA~1.TXT"}));
  EXPECT_FALSE(fs::exists(remote / "LONGNAME.TXT"));
  // The deletion is still undecided and is reported once more, while longname3.txt now agrees on
  // both sides and needs no line.
  const CliRun again = RunSync();
  EXPECT_EQ(Plan(again),
            (std::vector<std::string>{"keep longname1.txt (deleted on the other side)"}));
  EXPECT_EQ(test::ReadFile(local / "longname1.txt"), "first long");
}

TEST_F(Sync, FirstSyncTakesTheSameFileAsAgreedAndDifferentOnesAsConflicts) {
  WriteAt(local / "same.txt", "same bytes", kEpoch + 1);  // DOS keeps kEpoch
  WriteAt(remote / "SAME.TXT", "same bytes", kEpoch);
  // Both versions of this file have 11 bytes, so their sizes do not tell them apart. The palmtop's
  // is 60 seconds later, which decides the --prefer newer run below.
  WriteAt(local / "other.txt", "local words", kEpoch);
  WriteAt(remote / "OTHER.TXT", "palm words!", kEpoch + 60);

  const CliRun run = RunSync();
  // A conflict left unresolved makes the exit status 1, and neither version is touched.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Plan(run),
            (std::vector<std::string>{"conflict other.txt (different on both sides, no record)"}));
  EXPECT_EQ(test::ReadFile(local / "other.txt"), "local words");
  EXPECT_EQ(test::ReadFile(remote / "OTHER.TXT"), "palm words!");

  // The run before left the conflict open, so the same pair can be settled here: the palmtop's
  // later file is fetched and the status is 0.
  const CliRun newer = RunSync({"--prefer", "newer"});
  EXPECT_EQ(newer.status, 0) << newer.err;
  EXPECT_EQ(Plan(newer), (std::vector<std::string>{"get other.txt"}));
  EXPECT_EQ(test::ReadFile(local / "other.txt"), "palm words!");
}

// One change after a first sync of SyncedPair, and what follows.
struct Scenario {
  const char* name;
  // Runs after SyncedPair and receives the host folders of both sides, so it edits files behind
  // the back of the program.
  std::function<void(const fs::path& local, const fs::path& remote)> change;
  std::vector<std::string> options;
  std::vector<std::string> plan;
  int status;
  // These two maps hold differences from the trees as the first sync left them: a value adds or
  // replaces a file, nullopt takes one out. A path not named here must be unchanged, so an empty
  // map claims that this side stayed as it was.
  std::map<std::string, std::optional<std::string>> local_after;   // changed or gone (nullopt)
  std::map<std::string, std::optional<std::string>> remote_after;  // on the palmtop
  // Where this is false the second run is skipped, since an open conflict or a kept deletion would
  // be reported again.
  bool settled;          // a sync right after plans nothing
  const char* err = "";  // a part of standard error
};

TEST_F(Sync, TwoSidedScenariosAfterAFirstSync) {
  // The two edits are both 8 bytes long, and the palmtop's is 100 seconds later. That is why
  // --prefer newer expects the same result as --prefer remote.
  const auto both_change_a = [](const fs::path& l, const fs::path& r) {
    WriteAt(l / "a.txt", "local a2", kEpoch + 100);
    WriteAt(r / "A.TXT", "palm a2!", kEpoch + 200);
  };
  const std::vector<Scenario> scenarios = {
      {"each side changes its own file",
       [](const fs::path& l, const fs::path& r) {
         WriteAt(l / "a.txt", "local a2", kEpoch + 100);
         WriteAt(r / "MEMO.TXT", "palm memo 2", kEpoch + 100);
       },
       {},
       {"get MEMO.TXT", "put a.txt -> A.TXT"},
       0,
       {{"MEMO.TXT", "palm memo 2"}, {"a.txt", "local a2"}},
       {{"MEMO.TXT", "palm memo 2"}, {"A.TXT", "local a2"}},
       true},
      {"a file changed on both sides is left alone",
       both_change_a,
       {},
       {"conflict a.txt (changed on both sides)"},
       1,
       {{"a.txt", "local a2"}},
       {{"A.TXT", "palm a2!"}},
       false},
      {"--prefer local",
       both_change_a,
       {"--prefer", "local"},
       {"put a.txt -> A.TXT"},
       0,
       {{"a.txt", "local a2"}},
       {{"A.TXT", "local a2"}},
       true},
      {"--prefer remote",
       both_change_a,
       {"--prefer", "remote"},
       {"get a.txt"},
       0,
       {{"a.txt", "palm a2!"}},
       {{"A.TXT", "palm a2!"}},
       true},
      {"--prefer newer",
       both_change_a,
       {"--prefer=newer"},
       {"get a.txt"},
       0,
       {{"a.txt", "palm a2!"}},
       {{"A.TXT", "palm a2!"}},
       true},
      {"a local deletion is reported without --delete",
       [](const fs::path& l, const fs::path&) { fs::remove(l / "a.txt"); },
       {},
       {"keep a.txt (deleted on the other side)"},
       0,
       {{"a.txt", std::nullopt}},
       {},
       false},
      {"a local deletion is carried over with --delete",
       [](const fs::path& l, const fs::path&) { fs::remove(l / "a.txt"); },
       {"--delete"},
       {"delete-remote a.txt"},
       0,
       {{"a.txt", std::nullopt}},
       {{"A.TXT", std::nullopt}},
       true},
      {"a palmtop deletion is carried over with --delete",
       [](const fs::path&, const fs::path& r) { fs::remove(r / "MEMO.TXT"); },
       {"--delete"},
       {"delete-local MEMO.TXT"},
       0,
       {{"MEMO.TXT", std::nullopt}},
       {{"MEMO.TXT", std::nullopt}},
       true},
      {"deleting more than half of the recorded files stops before deleting anything",
       [](const fs::path& l, const fs::path&) {
         // Two deletions out of three recorded files are more than half, so the run stops with
         // status 1 and the palmtop keeps its files. The single deletion in the scenarios above,
         // one out of three, stays below that limit. local_after still names both files, because
         // the change itself removed them here.
         fs::remove(l / "a.txt");
         fs::remove(l / "notes" / "b.txt");
       },
       {"--delete"},
       {"delete-remote a.txt", "delete-remote notes/b.txt"},
       1,
       {{"a.txt", std::nullopt}, {"notes/b.txt", std::nullopt}},
       {},
       false,
       "Stopped before deleting anything: the plan deletes 2 of the 3 files the record holds on "
       "the palmtop, more than half (--force-delete carries it out)\n"},
      {"--force-delete carries such a run out",
       [](const fs::path& l, const fs::path&) {
         // The same change as in the scenario before; --force-delete is the one difference in the
         // options, and with it the deletions reach the palmtop.
         fs::remove(l / "a.txt");
         fs::remove(l / "notes" / "b.txt");
       },
       {"--delete", "--force-delete"},
       {"delete-remote a.txt", "delete-remote notes/b.txt"},
       0,
       {{"a.txt", std::nullopt}, {"notes/b.txt", std::nullopt}},
       {{"A.TXT", std::nullopt}, {"NOTES/B.TXT", std::nullopt}},
       true},
      {"the same edit on both sides is agreed",
       [](const fs::path& l, const fs::path& r) {
         // Both files differ from the record but match each other in size, time and bytes. That is
         // agreement: no plan line, no copy, and the next run plans nothing either.
         WriteAt(l / "a.txt", "same edit", kEpoch + 100);
         WriteAt(r / "A.TXT", "same edit", kEpoch + 100);
       },
       {},
       {},
       0,
       {{"a.txt", "same edit"}},
       {{"A.TXT", "same edit"}},
       true},
      {"a new file here and a new directory of its name on the palmtop are one conflict",
       [](const fs::path& l, const fs::path& r) {
         // The clash is reported once, under NOTE, with no separate line for NOTE/X.TXT. Neither
         // the file nor what is in the directory is copied, because one name cannot be both on the
         // same side.
         WriteAt(l / "NOTE", "a note", kEpoch);
         WriteAt(r / "NOTE" / "X.TXT", "in the dir", kEpoch);
       },
       {},
       {"conflict NOTE (a file here, a directory on the palmtop)"},
       1,
       {{"NOTE", "a note"}},
       {{"NOTE/X.TXT", "in the dir"}},
       false},
      {"a new directory here and a new file of its name on the palmtop are one conflict",
       [](const fs::path& l, const fs::path& r) {
         // --delete makes no difference here: NOTE is new on both sides, so neither entry can be
         // explained as the remains of a deletion.
         WriteAt(l / "NOTE" / "y.txt", "in the dir", kEpoch);
         WriteAt(r / "NOTE", "a note", kEpoch);
       },
       {"--delete"},
       {"conflict NOTE (a directory here, a file on the palmtop)"},
       1,
       {{"NOTE/y.txt", "in the dir"}},
       {{"NOTE", "a note"}},
       false},
      {"a file replaced by a directory here, without --delete, is a conflict",
       [](const fs::path& l, const fs::path&) {
         // The file has to go first, because WriteAt then creates a directory of the same name. As
         // the deletion is not carried over without --delete, A.TXT still occupies the name on the
         // palmtop and x.txt cannot be sent.
         fs::remove(l / "a.txt");
         WriteAt(l / "a.txt" / "x.txt", "now a dir", kEpoch);
       },
       {},
       {"conflict a.txt (a directory here, a file on the palmtop)"},
       1,
       {{"a.txt", std::nullopt}, {"a.txt/x.txt", "now a dir"}},
       {},
       false},
      {"a file replaced by a directory here: its deletion frees the name in the same run",
       [](const fs::path& l, const fs::path&) {
         // The plan must delete A.TXT before it puts A.TXT\X.TXT, since the directory cannot be
         // made while the file holds its name. Deletions that free no name come after the copies,
         // as the dry-run test below shows.
         fs::remove(l / "a.txt");
         WriteAt(l / "a.txt" / "x.txt", "now a dir", kEpoch);
       },
       {"--delete"},
       {"delete-remote a.txt", "put a.txt/x.txt -> A.TXT\\X.TXT"},
       0,
       {{"a.txt", std::nullopt}, {"a.txt/x.txt", "now a dir"}},
       {{"A.TXT", std::nullopt}, {"A.TXT/X.TXT", "now a dir"}},
       true},
      {"a file replaced by a directory on the palmtop: its deletion frees the name",
       [](const fs::path&, const fs::path& r) {
         // The mirror case: the local MEMO.TXT has to be deleted before a directory of that name
         // can receive N.TXT.
         fs::remove(r / "MEMO.TXT");
         WriteAt(r / "MEMO.TXT" / "N.TXT", "now a dir", kEpoch);
       },
       {"--delete"},
       {"delete-local MEMO.TXT", "get MEMO.TXT/N.TXT"},
       0,
       {{"MEMO.TXT", std::nullopt}, {"MEMO.TXT/N.TXT", "now a dir"}},
       {{"MEMO.TXT", std::nullopt}, {"MEMO.TXT/N.TXT", "now a dir"}},
       true},
      {"a file the walk passes over is not taken as deleted",
       [](const fs::path& l, const fs::path&) {
         fs::remove(l / "a.txt");
         // The record holds a.txt, but here the name now belongs to a FIFO. Taken as a deletion,
         // this would remove A.TXT from the palmtop under --delete, so the plan must show a
         // conflict instead. Tree leaves the FIFO out, hence the nullopt below.
         ASSERT_EQ(::mkfifo((l / "a.txt").c_str(), 0600), 0);
       },
       {"--delete"},
       {"conflict a.txt (passed over here: it is not a regular file)"},
       1,
       {{"a.txt", std::nullopt}},
       {},
       false},
  };

  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Removing the local folder also removes .parlane-sync, so every scenario starts from a true
    // first sync and inherits nothing from the one before.
    fs::remove_all(local);
    fs::remove_all(remote);
    fs::create_directories(local);
    fs::create_directories(remote);
    SyncedPair();
    // Taken after the first sync and before the change, because the two maps are laid over exactly
    // this state.
    Files local_expected = Tree(local);
    Files remote_expected = Tree(remote);
    for (const auto& [path, bytes] : s.local_after) {
      if (bytes)
        local_expected[path] = *bytes;
      else
        local_expected.erase(path);
    }
    for (const auto& [path, bytes] : s.remote_after) {
      if (bytes)
        remote_expected[path] = *bytes;
      else
        remote_expected.erase(path);
    }

    s.change(local, remote);
    const CliRun run = RunSync(s.options);
    EXPECT_EQ(run.status, s.status) << run.out << run.err;
    EXPECT_EQ(Plan(run), s.plan);
    EXPECT_NE(run.err.find(s.err), std::string::npos) << run.err;
    EXPECT_EQ(Tree(local), local_expected);
    EXPECT_EQ(Tree(remote), remote_expected);
    // This run is given no options, so a result reached with --prefer or --delete must hold
    // without them.
    if (s.settled) {
      const CliRun again = RunSync();
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_TRUE(Plan(again).empty()) << again.out;
    }
  }
}

TEST_F(Sync, OnATerminalTheWalksShowHowFarTheyAre) {
  WriteAt(local / "a.txt", "local a", kEpoch);
  WriteAt(remote / "SUB" / "X.TXT", "palm x", kEpoch);
  // Run is called directly because RunSync takes no environment.
  cli::CliEnvironment terminal;
  terminal.progress_bar = true;
  const CliRun run = Run({"sync", "--dry-run", local.string(), "C:\\MEMOS"}, terminal);
  EXPECT_EQ(run.status, 0) << run.err;
  // The carriage return lets a progress line be redrawn in place. The last one is closed with a
  // newline, so that later output starts on a line of its own.
  EXPECT_NE(run.err.find("\rReading " + local.string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\rReading C:\\MEMOS\\SUB\\ ("), std::string::npos) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  // Not on a terminal: nothing but the plan.
  EXPECT_EQ(RunSync({"--dry-run"}).err, "");
}

TEST_F(Sync, DryRunChangesNeitherTreeNorRecord) {
  // The changes below cover an edit here, a new file here, an edit on the palmtop and a deletion
  // here, so that a dry run has something of each kind to leave undone.
  SyncedPair();
  WriteAt(local / "a.txt", "local a2", kEpoch + 100);
  WriteAt(local / "new.txt", "new here", kEpoch);
  WriteAt(remote / "MEMO.TXT", "palm memo 2", kEpoch + 100);
  fs::remove(local / "notes" / "b.txt");
  const Files local_before = Tree(local), remote_before = Tree(remote);
  const std::string record = Record();

  const CliRun run = RunSync({"--dry-run", "--delete"});
  EXPECT_EQ(run.status, 0) << run.err;
  // One deletion out of three recorded files does not trip the more-than-half limit. It stands
  // last, after the copies.
  EXPECT_EQ(Plan(run),
            (std::vector<std::string>{"get MEMO.TXT", "put a.txt -> A.TXT",
                                      "put new.txt -> NEW.TXT", "delete-remote notes/b.txt"}));
  EXPECT_EQ(Lines(run.out).size(), 5u) << run.out;  // the plan and its totals, no summary
  EXPECT_EQ(Tree(local), local_before);
  EXPECT_EQ(Tree(remote), remote_before);
  EXPECT_EQ(Record(), record);
}

TEST_F(Sync, AnEditOfTheSameSizeWithinOneSecondIsSeen) {
  // The two versions agree in size and in whole seconds and differ in the fraction alone, .25
  // against .75, so the record has to keep nanoseconds for the edit to be noticed.
  WriteAt(local / "a.txt", "local a", kEpoch, 250000000);
  ASSERT_EQ(RunSync().status, 0);
  WriteAt(local / "a.txt", "local A", kEpoch, 750000000);
  const CliRun run = RunSync();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Plan(run), (std::vector<std::string>{"put a.txt -> A.TXT"}));
  EXPECT_EQ(test::ReadFile(remote / "A.TXT"), "local A");

  // A record that holds whole seconds matches any time within its second.
  std::string record = Record();
  const size_t fraction = record.find(".750000000");
  // Guards the replacement below, which would throw if the fraction were not found. The 10
  // characters replaced are the point and its nine digits.
  ASSERT_NE(fraction, std::string::npos) << record;
  test::WriteFile(local / ".parlane-sync", record.replace(fraction, 10, ".000000000"));
  // The file itself still has .75 seconds. Compared strictly with the .000000000 now in the
  // record, it would count as changed and be sent again.
  const CliRun again = RunSync();
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Plan(again).empty()) << again.out;
}

TEST_F(Sync, ADriveThePalmtopDoesNotServeIsNotTakenForAnEmptyOne) {
  SyncedPair();
  // As if the pair had been made with drive D while the palmtop served it.
  std::string made_with_d = Record();
  const std::string line = "palmtop-directory\tC:\\MEMOS\\";
  made_with_d.replace(made_with_d.find(line), line.size(), "palmtop-directory\tD:\\");
  test::WriteFile(local / ".parlane-sync", made_with_d);
  const Files before = Tree(local);
  const std::string record = Record();
  // If the failed listing passed for an empty drive, the three recorded files would all look
  // deleted on the palmtop, and --delete would then plan to delete them here.
  const CliRun run = Run({"sync", "--delete", local.string(), "D:\\"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Couldn't list D:\\: the palmtop has no drive D:.\n");
  EXPECT_EQ(Tree(local), before);
  EXPECT_EQ(Record(), record);
}

TEST_F(Sync, ARecordServesOnlyThePalmtopDirectoryItWasMadeWith) {
  SyncedPair();
  // The directory stands on the record's second line, in upper case and with a closing backslash,
  // although the command was given C:\MEMOS.
  EXPECT_EQ(Lines(Record()).at(1), "palmtop-directory\tC:\\MEMOS\\");
  // The drive root lacks a.txt and notes/b.txt: taken with the record of C:\MEMOS they
  // would look deleted on the palmtop, and --delete would delete them here.
  WriteAt(drive / "OTHER.TXT", "other", kEpoch);
  const Files before = Tree(local);
  const std::string record = Record();
  const CliRun root_dir = Run({"sync", "--delete", local.string(), "C:\\"});
  EXPECT_EQ(root_dir.status, 1);
  EXPECT_NE(root_dir.err.find("belongs to the palmtop directory C:\\MEMOS\\, not C:\\"),
            std::string::npos)
      << root_dir.err;
  EXPECT_EQ(Tree(local), before);
  EXPECT_EQ(Record(), record);
  // Its own directory in another spelling is the same directory.
  EXPECT_EQ(Run({"sync", local.string(), "c:\\memos\\"}).status, 0);
  // A record written before it named its directory is taken, and names it from then on.
  std::string old = record;
  // Takes out the whole line with its newline, so that the following line moves up and no empty
  // line is left behind.
  old.erase(old.find("palmtop-directory"), std::string("palmtop-directory\tC:\\MEMOS\\\n").size());
  test::WriteFile(local / ".parlane-sync", old);
  // A new file gives the run something to copy, so this is more than a run that finds nothing to
  // do.
  WriteAt(local / "c.txt", "local c", kEpoch);
  EXPECT_EQ(RunSync().status, 0);
  EXPECT_EQ(Lines(Record()).at(1), "palmtop-directory\tC:\\MEMOS\\");
}

TEST_F(Sync, RefusesWhatCannotBeSynchronised) {
  const CliRun no_remote = Run({"sync", local.string(), "C:\\NOWHERE"});
  EXPECT_EQ(no_remote.status, 1);
  EXPECT_NE(no_remote.err.find("The palmtop has no directory C:\\NOWHERE"), std::string::npos);

  const CliRun no_local = Run({"sync", (root / "missing").string(), "C:\\MEMOS"});
  EXPECT_EQ(no_local.status, 1);
  EXPECT_NE(no_local.err.find("does not exist"), std::string::npos);
  WriteAt(root / "plain.txt", "a file", kEpoch);
  const CliRun file_local = Run({"sync", (root / "plain.txt").string(), "C:\\MEMOS"});
  EXPECT_EQ(file_local.status, 1);
  EXPECT_NE(file_local.err.find("plain.txt is not a directory"), std::string::npos)
      << file_local.err;

  // A palmtop directory whose local name is a link out of the tree: nothing goes through it.
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  // The palmtop's DIR corresponds to this link, so writing DIR/X.TXT through it would put the file
  // in outside. The run reports the file as failed and ends with status 1.
  fs::create_directory_symlink(outside, local / "DIR");
  WriteAt(remote / "DIR" / "X.TXT", "palm x", kEpoch);
  const CliRun linked = RunSync();
  EXPECT_EQ(linked.status, 1);
  EXPECT_NE(linked.err.find("failed DIR/X.TXT: its local directory DIR is not a plain directory"),
            std::string::npos)
      << linked.err;
  EXPECT_FALSE(fs::exists(outside / "X.TXT"));
  // This removes the link and not the folder it points to. The record goes too, so nothing from
  // the failed run reaches the next check.
  fs::remove(local / "DIR");
  fs::remove(local / ".parlane-sync");

  test::WriteFile(local / ".parlane-sync",
                  "parlane-sync 1\nagreed\t../x\t1\t0.000000000\tX\t1\t00000000\n");
  const CliRun damaged = RunSync();
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("damaged at line 2"), std::string::npos) << damaged.err;

  // A mistake in the command line, such as an option of sync given to ls or an unknown value for
  // --prefer, ends with status 2; the runs above that failed at their work end with 1.
  const CliRun elsewhere = Run({"ls", "--delete", "C:\\"});
  EXPECT_EQ(elsewhere.status, 2);
  const CliRun bad_prefer = RunSync({"--prefer", "mine"});
  EXPECT_EQ(bad_prefer.status, 2);
}

}  // namespace
