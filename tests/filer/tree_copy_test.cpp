// Whole trees through the far end: planning and running a copy both ways with the dates
// kept, wildcards, skipping existing files, DOS names on the way to the palmtop, a retry
// after a broken block, and a stop in the middle of a tree.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include "dos_date.h"
#include "far_end.h"
#include "plan_runner.h"
#include "stop_request.h"
#include "transfer_plan.h"

namespace {

using test::FarEnd;
namespace fs = std::filesystem;

// Modification time in whole seconds. A file that cannot be examined gives -1, which fails a
// comparison with the times used here instead of ending the test.
time_t ModifiedAt(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

using testsupport::TreeOf;

// Runs transfer plans through a PlanRunner and gathers what it reports. A test sets sent_check,
// on_progress and stop_now to steer a run, calls Run, then reads the summary together with
// failures and sent_entries.
class TreeCopy : public FarEnd {
 protected:
  // Each call builds a new runner, so whatever a runner remembers ends with its run. The collected
  // lists belong to the fixture and keep growing over several runs; a test that needs one run's
  // entries clears them first. retries is how often a failed file is tried again: 0 makes the
  // first failure final.
  filer::RunSummary Run(const filer::TransferPlan& plan, int retries = 2) {
    filer::PlanRunner runner(filer, retries);
    runner.sent_check = sent_check;
    // Takes the runner by reference as well, to ask for the entry of the item that just ended. The
    // runner outlives its hooks' use, since they are called only during Run below.
    runner.OnItemEnd = [this, &runner](const filer::TransferItem& item, filer::ItemOutcome outcome,
                                       const std::string& message) {
      if (outcome == filer::ItemOutcome::kFailed) failures.push_back(item.shown + ": " + message);
      // Null when no directory entry showed the item as sent, so it is tested before its size is
      // read.
      if (const filer::TFileObject* entry = runner.SentEntry())
        sent_entries.push_back(item.shown + " " + std::to_string(entry->Size()));
    };
    runner.OnProgress = [this](const filer::PlanProgress& p) {
      // Calling an empty std::function throws, and many tests set no hook.
      if (on_progress) on_progress(p);
      // Holds for retries too: the bytes of a broken attempt must be taken back. Otherwise a first
      // block of 2048 followed by a full second try of a 12295-byte file would pass the total.
      EXPECT_LE(p.bytes_done, p.bytes_total);
    };
    // Read afresh at each poll, so a progress hook can set stop_now in the middle of a file and
    // the next poll sees it.
    runner.OnCheckAbort = [this] { return stop_now; };
    return runner.Run(plan);
  }

  filer::PlanOptions Recursive() {
    filer::PlanOptions options;
    options.recursive = true;
    return options;
  }

  // One "shown name: message" for each failed item, also printed when a check on the summary
  // fails.
  std::vector<std::string> failures;
  std::vector<std::string> sent_entries;  // "shown size" of each entry that showed a file sent
  // Chooses when sent files are looked up on the palmtop: by name right after each one, or by
  // directory once the run leaves it.
  filer::PlanRunner::SentCheck sent_check = filer::PlanRunner::SentCheck::kByDirectory;
  // Called on every progress report before the byte counts are checked. Hooks capture locals of
  // the test by reference, so one must be replaced or cleared before a run that comes after those
  // locals are gone.
  std::function<void(const filer::PlanProgress&)> on_progress;
  // Stays set until the test clears it, so a second run would stop as well.
  bool stop_now = false;
};

TEST_F(TreeCopy, TreeRoundTripKeepsBytesAndThePalmtopsDates) {
  const fs::path src = local / "memos";
  fs::create_directories(src / "work" / "old");
  fs::create_directories(src / "empty");
  test::WriteFile(src / "a.txt", "alpha");
  test::WriteFile(src / "work" / "plan.txt", test::RandomBytes(5000, 1));
  test::WriteFile(src / "work" / "old" / "big.bin", test::RandomBytes(3 * 2048, 2));
  // An empty file sends no block, so it has to arrive without any data passing.
  test::WriteFile(src / "work" / "old" / "zero.bin", "");

  const filer::TransferPlan put = filer::PlanPut(filer, {src.string()}, "C:\\", Recursive());
  EXPECT_EQ(put.files_to_copy, 4u);
  // MEMOS, WORK, OLD and EMPTY: the named directory itself counts, and so does one with no files
  // in it.
  EXPECT_EQ(put.directories_to_make, 4u);
  EXPECT_EQ(put.bytes_to_copy, 5 + 5000 + 3 * 2048);
  const filer::RunSummary sent = Run(put);
  EXPECT_EQ(sent.copied, 4u);
  EXPECT_EQ(sent.failed, 0u) << testing::PrintToString(failures);
  EXPECT_EQ(TreeOf(drive),
            (std::vector<std::string>{"MEMOS/", "MEMOS/A.TXT", "MEMOS/EMPTY/", "MEMOS/WORK/",
                                      "MEMOS/WORK/OLD/", "MEMOS/WORK/OLD/BIG.BIN",
                                      "MEMOS/WORK/OLD/ZERO.BIN", "MEMOS/WORK/PLAN.TXT"}));

  // Dates on the palmtop: the far end shows the host's times.
  const time_t palmtop_time = 1700000001;  // an odd second, which DOS cannot keep
  // Directories get the time as well as files, but only the files' dates are compared below.
  for (const auto& e : fs::recursive_directory_iterator(drive)) {
    // UTIME_OMIT leaves the access time as it is; only the modification time is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, {palmtop_time, 0}};
    ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
  }
  const fs::path back = local / "back";
  fs::create_directories(back);
  // The named directory is made again below the destination, which is why the copies are looked
  // for in back/MEMOS.
  const filer::TransferPlan get = filer::PlanGet(filer, {"C:\\MEMOS"}, back.string(), Recursive());
  EXPECT_EQ(get.files_to_copy, 4u);
  const filer::RunSummary got = Run(get);
  EXPECT_EQ(got.copied, 4u);
  EXPECT_EQ(got.failed, 0u) << testing::PrintToString(failures);
  EXPECT_EQ(got.bytes, 5 + 5000 + 3 * 2048);
  for (const char* file : {"a.txt", "work/plan.txt", "work/old/big.bin", "work/old/zero.bin"}) {
    std::string dos = file;
    // The names became upper case on the way out, so the path is raised to match. The slashes are
    // not affected.
    std::transform(dos.begin(), dos.end(), dos.begin(), ::toupper);
    EXPECT_EQ(test::ReadFile(back / "MEMOS" / dos), test::ReadFile(src / file)) << file;
    // DOS keeps times in steps of two seconds, so the odd 1700000001 comes back as 1700000000, one
    // second less.
    EXPECT_EQ(ModifiedAt(back / "MEMOS" / dos), palmtop_time - 1) << file;
  }
  EXPECT_TRUE(fs::is_directory(back / "MEMOS" / "EMPTY"));

  // A drive root gives the drive's contents.
  const fs::path whole = local / "whole";
  fs::create_directories(whole);
  const filer::RunSummary drive_copy =
      Run(filer::PlanGet(filer, {"C:\\"}, whole.string(), Recursive()));
  EXPECT_EQ(drive_copy.copied, 4u);
  // The root has no name of its own, so MEMOS lies directly in whole and the two trees list alike.
  EXPECT_EQ(TreeOf(whole), TreeOf(drive));
}

TEST_F(TreeCopy, WildcardsDirectoriesAndNoClobber) {
  fs::create_directories(drive / "DATA" / "SUB");
  test::WriteFile(drive / "DATA" / "ONE.TXT", "one");
  test::WriteFile(drive / "DATA" / "TWO.TXT", "two");
  test::WriteFile(drive / "DATA" / "PIC.BMP", "bmp");
  test::WriteFile(drive / "DATA" / "SUB" / "IN.TXT", "in");
  // Has the same name as one of the two files the mask finds, so no_clobber has something to leave
  // alone.
  test::WriteFile(local / "TWO.TXT", "earlier");

  filer::PlanOptions keep;
  keep.no_clobber = true;
  // The mask finds ONE.TXT and TWO.TXT. The second is already here, which leaves one file to copy
  // and one to skip, and the run's summary carries the skip over from the plan.
  const filer::TransferPlan txt = filer::PlanGet(filer, {"C:\\DATA\\*.TXT"}, local.string(), keep);
  EXPECT_EQ(txt.files_to_copy, 1u);
  EXPECT_EQ(txt.skipped, 1u);
  const filer::RunSummary run = Run(txt);
  EXPECT_EQ(run.copied, 1u);
  EXPECT_EQ(run.skipped, 1u);
  EXPECT_EQ(test::ReadFile(local / "ONE.TXT"), "one");
  EXPECT_EQ(test::ReadFile(local / "TWO.TXT"), "earlier");

  // Without -r a directory is refused by name; a mask that matches nothing is refused.
  const filer::TransferPlan all =
      filer::PlanGet(filer, {"C:\\DATA\\*.*", "C:\\DATA\\*.XYZ"}, local.string(), {});
  std::vector<std::string> refused;
  // A source that cannot be taken stays in the plan as a refused item with its reason, so the
  // other sources still go ahead.
  for (const auto& item : all.items)
    if (item.action == filer::ItemAction::kRefuse) refused.push_back(item.shown + ": " + item.note);
  EXPECT_EQ(refused,
            (std::vector<std::string>{"C:\\DATA\\SUB: it is a directory",
                                      "C:\\DATA\\*.XYZ: it matches nothing on the palmtop"}));
  // ONE.TXT, TWO.TXT and PIC.BMP. TWO.TXT counts this time because no_clobber is off.
  EXPECT_EQ(all.files_to_copy, 3u);
  // A destination directory that does not exist, here or on the palmtop, spoils every item, so
  // planning throws instead of refusing items one by one.
  EXPECT_THROW(filer::PlanGet(filer, {"C:\\DATA"}, (local / "absent").string(), {}),
               filer::EPlanError);
  EXPECT_THROW(filer::PlanPut(filer, {(local / "ONE.TXT").string()}, "C:\\NODIR", {}),
               filer::EPlanError);
}

TEST_F(TreeCopy, LongNamesAreKeptApartWithinABatch) {
  // Has the name that longname1.txt is shortened to. It is meant to be overwritten: a numbered
  // name is used to keep sources of the batch apart, not to spare files already on the palmtop.
  test::WriteFile(drive / "LONGNAME.TXT", "there before");
  test::WriteFile(drive / "NOTES.TXT", "old notes");
  fs::create_directories(local / "a");
  fs::create_directories(local / "projects2026");
  test::WriteFile(local / "longname1.txt", "first");
  test::WriteFile(local / "longname2.txt", "second");
  test::WriteFile(local / "notes.txt", "new notes");
  test::WriteFile(local / "a" / "notes.txt", "other notes");
  test::WriteFile(local / "projects2026" / "notes 2026.txt", "in a directory");

  const filer::TransferPlan plan =
      filer::PlanPut(filer,
                     {(local / "longname1.txt").string(), (local / "longname2.txt").string(),
                      (local / "notes.txt").string(), (local / "a" / "notes.txt").string(),
                      (local / "projects2026").string()},
                     "C:\\", Recursive());
  // A star marks a changed name. Both long names shorten to LONGNAME, so the second becomes
  // LONGNA~1. "notes 2026" turns its space into an underscore and is cut to eight characters,
  // NOTES_20. The first notes.txt already fits and only changes case, which does not count as
  // renamed.
  std::vector<std::string> mapped;
  for (const auto& item : plan.items)
    mapped.push_back(item.shown + " -> " + item.shown_destination + (item.renamed ? " *" : ""));
  // The entry of a mapped name is the destination, as for any short name; the sources of
  // one batch never share a name.
  EXPECT_EQ(mapped,
            (std::vector<std::string>{"longname1.txt -> LONGNAME.TXT *",
                                      "longname2.txt -> LONGNA~1.TXT *", "notes.txt -> NOTES.TXT",
                                      "notes.txt -> NOTES~1.TXT *", "projects2026 -> PROJECTS *",
                                      "projects2026/notes 2026.txt -> PROJECTS\\NOTES_20.TXT *"}));
  // Five files; the directory made for projects2026 is not counted as copied.
  EXPECT_EQ(Run(plan).copied, 5u);
  EXPECT_EQ(test::ReadFile(drive / "LONGNAME.TXT"), "first");
  EXPECT_EQ(test::ReadFile(drive / "LONGNA~1.TXT"), "second");
  EXPECT_EQ(test::ReadFile(drive / "NOTES.TXT"), "new notes");
  EXPECT_EQ(test::ReadFile(drive / "NOTES~1.TXT"), "other notes");
  EXPECT_EQ(test::ReadFile(drive / "PROJECTS" / "NOTES_20.TXT"), "in a directory");
}

TEST_F(TreeCopy, APutPlanMarksTheDestinationsThatExistWithTheirSizeAndDate) {
  // On the palmtop: T\A.TXT and T\OLD\B.TXT; here the tree adds c.txt and new/d.txt.
  fs::create_directories(drive / "T" / "OLD");
  test::WriteFile(drive / "T" / "A.TXT", "abc");
  test::WriteFile(drive / "T" / "OLD" / "B.TXT", "bbbbb");
  // An even second, which DOS keeps exactly, so the date can be compared without an allowance.
  const time_t palmtop_time = 1700000000;
  for (const char* file : {"T/A.TXT", "T/OLD/B.TXT"}) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {palmtop_time, 0}};
    ::utimensat(AT_FDCWD, (drive / file).c_str(), times, 0);
  }
  const fs::path src = local / "t";
  fs::create_directories(src / "old");
  fs::create_directories(src / "new");
  // Each local file is 5 bytes long while A.TXT on the palmtop has 3, so a plan that noted the
  // local size by mistake would show up.
  for (const char* file : {"a.txt", "c.txt", "old/b.txt", "new/d.txt"})
    test::WriteFile(src / file, "local");

  const filer::TransferPlan plan = filer::PlanPut(filer, {src.string()}, "C:\\", Recursive());
  std::vector<std::string> there;
  for (const filer::TransferItem& item : plan.items) {
    if (item.kind != filer::ItemKind::kFile) continue;
    // Every file has to carry this record, also one that is new on the palmtop; there it says that
    // nothing existed. ASSERT, because it is dereferenced next.
    ASSERT_TRUE(item.remote_before) << item.shown << ": " << item.note;
    const filer::RemoteBefore& b = *item.remote_before;
    there.push_back(item.shown_destination + (b.existed ? " " + std::to_string(b.size) : " new"));
    if (b.existed) {
      EXPECT_EQ(filer::DosDateTimeToUnix(b.date_time), palmtop_time) << item.shown;
    }
  }
  // Sorted so that the check does not depend on the order in which the local directories were
  // read.
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"T\\A.TXT 3", "T\\C.TXT new", "T\\NEW\\D.TXT new",
                                             "T\\OLD\\B.TXT 5"}));
}

TEST_F(TreeCopy, ABrokenBlockIsCopiedAgainOnAFreshConnection) {
  test::WriteFile(drive / "BIG.BIN", test::RandomBytes(6 * 2048 + 7, 3));
  test::WriteFile(drive / "NEXT.BIN", "next");
  const filer::TransferPlan plan =
      filer::PlanGet(filer, {"C:\\BIG.BIN", "C:\\NEXT.BIN"}, local.string(), {});
  // The same plan runs twice: first with one retry to spare, where the broken file recovers, then
  // with none, where it fails.
  for (int retries : {1, 0}) {
    SCOPED_TRACE(retries);
    // Removes the copy from the first pass, so that a BIG.BIN found after the second could only
    // have come from the second.
    fs::remove(local / "BIG.BIN");
    failures.clear();
    bool broken = false;
    // After the first block every attempt of the next block goes unanswered, so the
    // packet layer gives up on it.
    on_progress = [&](const filer::PlanProgress& p) {
      // Strikes once in each run; otherwise the retry would be broken in the same way and could
      // not succeed.
      if (!broken && p.bytes_done > 0) {
        palmsim::Faults faults;
        // Three lost replies use up the first try of the block and its two repeats. The link
        // answers again after that, so the new connection works.
        faults.drop_next_replies = 3;
        sim->SetFaults(faults);
        broken = true;
      }
    };
    // Clears the list so that the single connect counted below belongs to this run.
    sim->ClearRequests();
    const filer::RunSummary run = Run(plan, retries);
    const auto codes = Functions();
    if (retries == 1) {
      EXPECT_EQ(run.copied, 2u) << testing::PrintToString(failures);
      EXPECT_EQ(run.failed, 0u);
      EXPECT_EQ(test::ReadFile(local / "BIG.BIN"), test::ReadFile(drive / "BIG.BIN"));
    } else {
      EXPECT_EQ(run.copied, 1u);
      EXPECT_EQ(run.failed, 1u);
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_NE(failures[0].find("C:\\BIG.BIN: "), std::string::npos) << failures[0];
      EXPECT_FALSE(fs::exists(local / "BIG.BIN"));
    }
    // Either way the link was connected again and the next file came through.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), filer::fnConnect), 1);
    EXPECT_EQ(test::ReadFile(local / "NEXT.BIN"), "next");
    const std::vector<std::string> left = {"BIG.BIN", "NEXT.BIN"};
    // Without a retry only NEXT.BIN is left, so the broken attempt has left neither a partial
    // BIG.BIN nor a temporary file.
    EXPECT_EQ(TreeOf(local), retries ? left : std::vector<std::string>{"NEXT.BIN"});
  }
}

TEST_F(TreeCopy, AStopInTheMiddleOfATreeLeavesNoPartialFile) {
  fs::create_directories(drive / "T");
  test::WriteFile(drive / "T" / "A.BIN", test::RandomBytes(3000, 4));
  test::WriteFile(drive / "T" / "B.BIN", test::RandomBytes(5 * 2048, 5));
  test::WriteFile(drive / "T" / "C.BIN", test::RandomBytes(100, 6));
  on_progress = [&](const filer::PlanProgress& p) {
    // The count covers the whole run: 3000 bytes of A.BIN and one block of B.BIN make 5048. The
    // first report above that comes after B.BIN's second block, with three of its five still to
    // come.
    if (p.item && p.item->shown == "C:\\T\\B.BIN" && p.bytes_done > 3000 + 2048) stop_now = true;
  };
  const filer::RunSummary run = Run(filer::PlanGet(filer, {"C:\\T"}, local.string(), Recursive()));
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.copied, 1u);
  // B.BIN, cut short by the stop, is counted here together with C.BIN; it is not counted as
  // failed.
  EXPECT_EQ(run.not_started, 2u);
  EXPECT_EQ(TreeOf(local), (std::vector<std::string>{"T/", "T/A.BIN"}));

  // The same stop on the way to the palmtop removes the file it cut short there.
  stop_now = false;
  // A.BIN is already here from the receive; these two complete the local tree for the way back.
  for (const char* name : {"B.BIN", "C.BIN"}) fs::copy_file(drive / "T" / name, local / "T" / name);
  fs::remove_all(drive / "T");
  on_progress = [&](const filer::PlanProgress& p) {
    // A local source is shown by its path from the named directory with forward slashes, not by a
    // full DOS path as in the receive above.
    if (p.item && p.item->shown == "T/B.BIN" && p.bytes_done > 3000 + 2048) stop_now = true;
  };
  const filer::RunSummary put =
      Run(filer::PlanPut(filer, {(local / "T").string()}, "C:\\", Recursive()));
  EXPECT_TRUE(put.aborted);
  EXPECT_EQ(put.copied, 1u);
  EXPECT_EQ(TreeOf(drive), (std::vector<std::string>{"T/", "T/A.BIN"}));
}

// A stop request (Ctrl-C, the window's Abort) that lands inside a sent block, after the
// poll: the block's answer does not come within the stop's grace, so the wait ends there.
// The file cut short is cleaned up as after a stop between blocks where the link still
// answers the close; where it does not, the link is down and the file named.
TEST_F(TreeCopy, AStopRequestInsideASentBlockCleansUpWhereTheLinkStillAnswers) {
  struct Case {
    const char* name;
    palmsim::Faults after_stop;
    filer::PutCleanUp outcome;
    size_t copied;  // A.BIN, sent before the stop, is checked only while the link answers
    std::vector<std::string> palmtop;
  };
  palmsim::Faults dropped;  // the block's answer and its two repeats
  dropped.drop_next_replies = 3;
  palmsim::Faults silent;
  silent.silent = true;
  // In the first case the lost replies are used up on the block, so the close is answered and
  // B.BIN is removed. In the second nothing answers: B.BIN stays on the palmtop, its fate is
  // reported as unknown, and A.BIN cannot be confirmed, so it counts as failed instead of copied.
  const Case cases[] = {
      {"the close answered", dropped, filer::PutCleanUp::kRemoved, 1, {"T/", "T/A.BIN"}},
      {"the close unanswered",
       silent,
       filer::PutCleanUp::kUnknown,
       0,
       {"T/", "T/A.BIN", "T/B.BIN"}},
  };
  fs::create_directories(local / "T");
  test::WriteFile(local / "T" / "A.BIN", test::RandomBytes(3000, 4));
  test::WriteFile(local / "T" / "B.BIN", test::RandomBytes(5 * 2048, 5));
  test::WriteFile(local / "T" / "C.BIN", test::RandomBytes(100, 6));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(drive / "T");
    sim->SetFaults({});
    // Connects only where the case before left the link down, as the silent one does.
    if (!filer.IsConnected()) filer.Connect(1);
    on_progress = [&](const filer::PlanProgress& p) {
      // Exactly one block of B.BIN is through at this count. The second test keeps a repeated
      // report of the same count from asking twice.
      if (p.item && p.item->shown == "T/B.BIN" && p.bytes_done == 3000 + 2048 &&
          !filer::StopRequested()) {
        // The faults go in before the request, so no answer can slip through between the two.
        sim->SetFaults(c.after_stop);
        filer::RequestStop(SIGINT);
      }
    };
    const filer::RunSummary put =
        Run(filer::PlanPut(filer, {(local / "T").string()}, "C:\\", Recursive()));
    // The request is kept outside the runner and outlasts the run, so it has to be cleared or the
    // next run would stop too.
    filer::ClearStopRequest();
    EXPECT_TRUE(put.aborted);
    EXPECT_EQ(put.copied, c.copied);
    // A.BIN lands in one count or the other, so the two add up to 1 in both cases. B.BIN and C.BIN
    // are the two not started.
    EXPECT_EQ(put.failed, 1 - c.copied);
    EXPECT_EQ(put.not_started, 2u);
    ASSERT_TRUE(put.stopped_send);
    EXPECT_EQ(put.stopped_send->remote_path, "C:\\T\\B.BIN");
    EXPECT_EQ(put.stopped_send->cleanup.outcome, c.outcome);
    EXPECT_EQ(put.link_broken, !filer.IsConnected());
    sim->SetFaults({});
    EXPECT_EQ(TreeOf(drive), c.palmtop);
  }
}

// A run looks for stale temporary files (a killed receive's) in a directory once, at its
// first received file, not at every file; the next run looks again.
TEST_F(TreeCopy, StaleTemporaryFilesAreLookedForOnceADirectoryARun) {
  fs::create_directories(drive / "T");
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) test::WriteFile(drive / "T" / name, name);
  fs::create_directories(local / "T");
  // Makes a temporary file as a killed receive would leave it and dates it back an hour, so that
  // its age shows it to be left over.
  const auto stale = [&](const char* name) {
    test::WriteFile(local / "T" / name, "left by a killed receive");
    const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (local / "T" / name).c_str(), hour_ago, 0), 0);
  };
  stale(".A.TXT.parlane-000001.part");
  bool made = false;
  on_progress = [&](const filer::PlanProgress& p) {
    // By the time B.TXT is in hand the directory has been looked through for A.TXT, so a stale
    // file appearing now must outlast this run.
    if (!made && p.item && p.item->shown == "C:\\T\\B.TXT") {
      made = true;
      stale(".B.TXT.parlane-000002.part");
    }
  };
  const auto plan = [&] { return filer::PlanGet(filer, {"C:\\T"}, local.string(), Recursive()); };
  EXPECT_EQ(Run(plan()).copied, 3u);
  // Shows that the hook did fire, so the list below really tests a file that appeared after the
  // look.
  EXPECT_TRUE(made);
  EXPECT_EQ(TreeOf(local), (std::vector<std::string>{"T/", "T/.B.TXT.parlane-000002.part",
                                                     "T/A.TXT", "T/B.TXT", "T/C.TXT"}));
  on_progress = nullptr;
  // A new run looks through T again at its first file and removes the one that the first run left.
  EXPECT_EQ(Run(plan()).copied, 3u);
  EXPECT_EQ(TreeOf(local), (std::vector<std::string>{"T/", "T/A.TXT", "T/B.TXT", "T/C.TXT"}));
}

// Planning tells its progress after each entry it reads, on either side, and stops when
// told to: no directory is read after the stop.
TEST_F(TreeCopy, PlanningReportsEachEntryAndStopsWhenAsked) {
  fs::create_directories(drive / "T" / "SUB");
  test::WriteFile(drive / "T" / "A.TXT", "a");
  test::WriteFile(drive / "T" / "SUB" / "B.TXT", "b");
  fs::create_directories(drive / "T" / "ZZZ");
  std::vector<std::string> seen;
  std::string stop_at;
  filer::PlanOptions options = Recursive();
  options.progress = [&](const filer::WalkPosition& at) {
    // Records each report as "directory count", with "local " in front for the walk on this side.
    // The count starts again in each directory.
    seen.push_back((at.local ? "local " : "") + at.directory + " " + std::to_string(at.entries));
    // Returning false ends the walk, so it stops at the first entry read in the directory named by
    // stop_at.
    return at.directory != stop_at;
  };
  const filer::TransferPlan whole = filer::PlanGet(filer, {"C:\\T"}, local.string(), options);
  EXPECT_EQ(whole.files_to_copy, 2u);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"C:\\ 1", "C:\\T\\ 1", "C:\\T\\ 2", "C:\\T\\ 3", "C:\\T\\ 4",
                                      "C:\\T\\ 5", "C:\\T\\SUB\\ 1", "C:\\T\\SUB\\ 2",
                                      "C:\\T\\SUB\\ 3", "C:\\T\\ZZZ\\ 1", "C:\\T\\ZZZ\\ 2"}));

  seen.clear();
  stop_at = "C:\\T\\SUB\\";
  // Starts the count of searches over, leaving out those of the complete walk above.
  sim->ClearRequests();
  EXPECT_THROW(filer::PlanGet(filer, {"C:\\T"}, local.string(), options), filer::EWalkStopped);
  EXPECT_EQ(seen.back(), "C:\\T\\SUB\\ 1");
  // The search of ZZZ was never started.
  const auto codes = Functions();
  // The three are the lookup of C:\T, the listing of T and the listing of SUB; ZZZ would have made
  // a fourth.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), filer::fnFindFirst), 3);

  // The local walk on the way to the palmtop.
  const fs::path src = local / "memos";
  fs::create_directories(src / "work");
  test::WriteFile(src / "a.txt", "a");
  test::WriteFile(src / "work" / "b.txt", "b");
  seen.clear();
  // Local directories are reported without a separator at the end, unlike the palmtop's.
  stop_at = (src / "work").string();
  EXPECT_THROW(filer::PlanPut(filer, {src.string()}, "C:\\", options), filer::EWalkStopped);
  EXPECT_EQ(seen.back(), "local " + stop_at + " 1");
  // Both entries of memos were read before the walk went down into work. Searched for rather than
  // compared in place, and the count of 2 shows that "." and ".." are not counted on this side.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "local " + src.string() + " 2"), seen.end());
}

TEST_F(TreeCopy, AFileThatChangedSizeSinceThePlanFailsAndKeepsTheEarlierFile) {
  // The pairs are the listed size and the size at the time of the copy. 5000 to 4096 ends on a
  // block boundary, 4096 to 4097 adds a single byte where the empty last block was due, and 100 to
  // 7000 is already past the size in the first block.
  const std::pair<size_t, size_t> sizes[] = {{5000, 3000}, {5000, 4096}, {4096, 4097}, {100, 7000}};
  for (const auto& [listed, now] : sizes) {
    SCOPED_TRACE(std::to_string(listed) + " -> " + std::to_string(now));
    test::WriteFile(drive / "F.BIN", test::RandomBytes(listed, 7));
    test::WriteFile(local / "F.BIN", "earlier");
    const filer::TransferPlan plan = filer::PlanGet(filer, {"C:\\F.BIN"}, local.string(), {});
    // Changed after planning, so the plan still expects the listed size.
    test::WriteFile(drive / "F.BIN", test::RandomBytes(now, 8));
    failures.clear();
    const filer::RunSummary run = Run(plan);
    EXPECT_EQ(run.failed, 1u);
    EXPECT_EQ(test::ReadFile(local / "F.BIN"), "earlier");
    EXPECT_EQ(TreeOf(local), std::vector<std::string>{"F.BIN"}) << "no temporary file is left";
  }
  // The link goes on: the palmtop's file was closed.
  const filer::RunSummary again = Run(filer::PlanGet(filer, {"C:\\F.BIN"}, local.string(), {}));
  EXPECT_EQ(again.copied, 1u) << testing::PrintToString(failures);
  EXPECT_EQ(test::ReadFile(local / "F.BIN"), test::ReadFile(drive / "F.BIN"));
}

TEST_F(TreeCopy, ASentFileCountsOnlyOnceThePalmtopListsIt) {
  using Check = filer::PlanRunner::SentCheck;
  // Both ways of checking must give the same failures and the same counts; only the moment of the
  // check differs.
  for (const Check check : {Check::kByDirectory, Check::kByName}) {
    SCOPED_TRACE(check == Check::kByName ? "by name" : "by directory");
    sent_check = check;
    failures.clear();
    sent_entries.clear();
    fs::remove_all(drive);
    fs::create_directories(drive / "GONE");
    fs::create_directories(drive / "HERE");
    test::WriteFile(drive / "HERE" / "OTHER.TXT", "other");
    test::WriteFile(local / "empty.txt", "");
    test::WriteFile(local / "a.txt", "a");
    const std::vector<std::string> sources{(local / "empty.txt").string(),
                                           (local / "a.txt").string()};
    const filer::TransferPlan plan = filer::PlanPut(filer, sources, "C:\\GONE", {});
    // Planning needs the directory to be there, so it is removed only between the plan and the
    // run.
    fs::remove(drive / "GONE");
    // An empty file sends no block, so only the listing can tell that it was not kept.
    const filer::RunSummary run = Run(plan);
    EXPECT_EQ(run.copied, 0u);
    EXPECT_EQ(run.failed, 2u);
    // (By name, each file is checked as it is sent; by directory, once the run leaves it.)
    std::sort(failures.begin(), failures.end());
    // a.txt fails at its first block, while empty.txt has no block to fail and is caught only when
    // the palmtop does not list it.
    EXPECT_EQ(
        failures,
        (std::vector<std::string>{
            "a.txt: the palmtop did not take a block; no incomplete file is left on the palmtop",
            "empty.txt: it did not arrive on the palmtop"}));
    // Kept files are counted with the entry that showed them whole.
    const filer::RunSummary kept = Run(filer::PlanPut(filer, sources, "C:\\HERE", {}));
    EXPECT_EQ(kept.copied, 2u) << testing::PrintToString(failures);
    // The directory also holds OTHER.TXT, which must not be taken for a sent file. The failed run
    // before this one added no entries, since nothing had been listed.
    EXPECT_EQ(sent_entries, (std::vector<std::string>{"empty.txt 0", "a.txt 1"}));
  }
}

TEST_F(TreeCopy, APulledCableEndsTheRunWithTheRestNotStarted) {
  for (const bool get : {true, false}) {
    SCOPED_TRACE(get ? "get" : "put");
    failures.clear();
    fs::remove_all(drive);
    fs::remove_all(local);
    fs::create_directories(drive / "T");
    fs::create_directories(local / "T");
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"})
      test::WriteFile((get ? drive : local) / "T" / name, test::RandomBytes(6000, 3));
    const filer::TransferPlan plan =
        get ? filer::PlanGet(filer, {"C:\\T"}, local.string(), Recursive())
            : filer::PlanPut(filer, {(local / "T").string()}, "C:\\", Recursive());
    bool pulled = false;
    on_progress = [&](const filer::PlanProgress& p) {
      const char* first = get ? "C:\\T\\A.BIN" : "T/A.BIN";
      // Acts on the first report above one block, which is after the second of the three blocks in
      // a 6000-byte file. The file in hand is thus open and incomplete when the palmtop goes
      // silent.
      if (!pulled && p.item && p.item->shown == first && p.bytes_done > 2048) {
        sim->SetFaults({.silent = true});
        pulled = true;
      }
    };
    // No retries, so the first file fails at once and the next thing to need the link is the
    // second file.
    const filer::RunSummary run = Run(plan, 0);
    ASSERT_TRUE(pulled);
    // The file in hand failed; the connect before the next one found the link gone, so the
    // rest were not started (rather than each waiting for the silent palmtop in turn).
    EXPECT_EQ(run.failed, 1u) << testing::PrintToString(failures);
    EXPECT_EQ(run.not_started, 3u);
    EXPECT_FALSE(run.link_lost.empty());
    // The hook refers to pulled, which ends with this pass of the loop.
    on_progress = nullptr;
    sim->SetFaults({});
    filer.MarkLinkDown();
    filer.Connect(1);
  }
}

TEST_F(TreeCopy, FilesBelowADirectoryThatCouldNotBeMadeSayWhy) {
  fs::create_directories(local / "T");
  test::WriteFile(local / "T" / "A.BIN", "a");
  const filer::TransferPlan plan =
      filer::PlanPut(filer, {(local / "T").string()}, "C:\\", Recursive());
  // Put there after planning, when T was still free, so the plan counts on making a directory that
  // the palmtop will then refuse.
  test::WriteFile(drive / "T", "a file where the directory should go");
  const filer::RunSummary run = Run(plan);
  EXPECT_EQ(run.copied, 0u);
  // The directory fails with its own message, and the file below it repeats that reason in
  // brackets, so each line can be understood without the other.
  EXPECT_EQ(failures,
            (std::vector<std::string>{
                "T: the palmtop did not make it",
                "T/A.BIN: its directory could not be made (the palmtop did not make it)"}));
  EXPECT_EQ(test::ReadFile(drive / "T"), "a file where the directory should go");
}

}  // namespace
