// A synchronisation cut off by a pulled cable, resumed, against one that ran through,
// both against the far end.
#include "sync_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "far_end.h"

namespace {

using test::FarEnd;
using test::RandomBytes;
namespace fs = std::filesystem;

// Every file below dir by its relative path, with its bytes; the record left out.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(e.path(), dir).string();
    if (e.is_regular_file() && relative != filer::kSyncRecordName)
      files[relative] = test::ReadFile(e.path());
  }
  return files;
}

class SyncSessionTest : public FarEnd {
 protected:
  // Both sides of one pair: half the files new here, half new on the palmtop.
  void Fill(const fs::path& local_dir, const fs::path& remote_dir) {
    fs::create_directories(local_dir / "sub");
    fs::create_directories(remote_dir / "DOCS");
    for (int i = 0; i < 4; ++i) {
      test::WriteFile(local_dir / ("memo" + std::to_string(i) + ".txt"),
                      RandomBytes(20000, static_cast<uint32_t>(i)));
      test::WriteFile(local_dir / "sub" / ("long name " + std::to_string(i) + ".txt"),
                      RandomBytes(9000, static_cast<uint32_t>(10 + i)));
      test::WriteFile(remote_dir / "DOCS" / ("R" + std::to_string(i) + ".DAT"),
                      RandomBytes(20000, static_cast<uint32_t>(20 + i)));
    }
  }

  filer::SyncSummary Sync(const fs::path& local_dir, const std::string& remote_dir,
                          filer::SyncPlan* planned = nullptr) {
    filer::SyncSession session(filer, local_dir.string(), remote_dir, 1);
    const filer::SyncPlan plan = session.Plan({});
    if (planned) *planned = plan;
    session.OnProgress = on_progress;
    return session.Run(plan);
  }

  static int Copies(const filer::SyncPlan& plan) {
    const filer::SyncTotals t = plan.Totals();
    return t.gets + t.puts;
  }

  std::function<void(const filer::PlanProgress&)> on_progress;
};

TEST_F(SyncSessionTest, PulledCableMidFileResumesToTheSameEndAsARunThrough) {
  const fs::path whole_local = root / "whole", cut_local = root / "cut";
  Fill(whole_local, drive / "WHOLE");
  Fill(cut_local, drive / "CUT");

  filer::SyncPlan plan;
  const filer::SyncSummary whole = Sync(whole_local, "C:\\WHOLE", &plan);
  ASSERT_TRUE(whole.AllDone()) << whole.link_lost;
  EXPECT_EQ(whole.copied, 12u);

  // The cable goes mid-way through the run, in the middle of a file.
  bool pulled = false;
  on_progress = [&](const filer::PlanProgress& p) {
    if (!pulled && p.bytes_done > p.bytes_total / 2 && p.bytes_done % 2048 != 0) {
      sim->SetFaults({.silent = true});
      pulled = true;
    }
  };
  const filer::SyncSummary cut = Sync(cut_local, "C:\\CUT");
  ASSERT_TRUE(pulled);
  EXPECT_FALSE(cut.AllDone());
  EXPECT_FALSE(cut.link_lost.empty());
  ASSERT_GT(cut.copied, 0u);
  ASSERT_LT(cut.copied, 12u);

  // Cable back: the resumed run copies only what was not done, and ends where the run
  // that went through ended.
  on_progress = nullptr;
  sim->SetFaults({});
  filer.MarkLinkDown();
  filer.Connect(1);
  filer::SyncPlan resumed;
  const filer::SyncSummary rest = Sync(cut_local, "C:\\CUT", &resumed);
  EXPECT_TRUE(rest.AllDone()) << rest.link_lost;
  EXPECT_EQ(Copies(resumed), static_cast<int>(12 - cut.copied));
  EXPECT_EQ(Files(cut_local), Files(whole_local));
  EXPECT_EQ(Files(drive / "CUT"), Files(drive / "WHOLE"));

  filer::SyncPlan after;
  Sync(cut_local, "C:\\CUT", &after);
  for (const filer::SyncItem& item : after.items)
    EXPECT_EQ(item.action, filer::SyncAction::kUnchanged)
        << item.pair.local_path << ": " << item.reason;
}

TEST_F(SyncSessionTest, ARunStoppedMidFileLeavesAJournalTheNextRunResumesFrom) {
  const fs::path whole_local = root / "whole", cut_local = root / "cut";
  Fill(whole_local, drive / "WHOLE");
  Fill(cut_local, drive / "CUT");
  ASSERT_TRUE(Sync(whole_local, "C:\\WHOLE").AllDone());

  // The run stops mid-file by an exception, as a killed program stops: nothing is saved
  // after the change that marked the file in hand.
  struct Stopped {};
  std::set<std::string> done;
  std::string in_hand;
  {
    filer::SyncSession session(filer, cut_local.string(), "C:\\CUT", 1);
    const filer::SyncPlan plan = session.Plan({});
    session.OnItemEnd = [&](const filer::SyncItem& item, bool ok, const std::string&) {
      if (ok) done.insert(item.pair.local_path);
    };
    session.OnProgress = [&](const filer::PlanProgress& p) {
      if (p.bytes_done <= p.bytes_total / 2 || p.bytes_done % 2048 == 0) return;
      in_hand = p.item->shown;
      throw Stopped{};
    };
    EXPECT_THROW(session.Run(plan), Stopped);
  }
  ASSERT_FALSE(done.empty());
  ASSERT_TRUE(fs::exists(cut_local / ".parlane-sync.journal"));

  // The record as the next run reads it: every file copied agreed, with the state it has
  // here, and the file in hand a put in hand (the run's second half sends).
  const filer::SyncRecord record =
      filer::SyncRecord::Load((cut_local / filer::kSyncRecordName).string());
  std::set<std::string> agreed;
  for (const auto& [path, entry] : record.entries()) {
    if (path == in_hand) {
      EXPECT_EQ(entry.pending, filer::PendingCopy::kPut) << path;
      continue;
    }
    EXPECT_EQ(entry.pending, filer::PendingCopy::kNone) << path;
    ASSERT_TRUE(entry.agreed) << path;
    EXPECT_EQ(entry.agreed->local.size,
              static_cast<int64_t>(fs::file_size(cut_local / entry.local_path)))
        << path;
    agreed.insert(path);
  }
  EXPECT_EQ(agreed, done);
  EXPECT_TRUE(record.Find(in_hand));

  filer.MarkLinkDown();
  filer.Connect(1);
  filer::SyncPlan resumed;
  EXPECT_TRUE(Sync(cut_local, "C:\\CUT", &resumed).AllDone());
  EXPECT_EQ(Copies(resumed), static_cast<int>(12 - done.size()));
  EXPECT_EQ(Files(cut_local), Files(whole_local));
  EXPECT_EQ(Files(drive / "CUT"), Files(drive / "WHOLE"));
  // Folded at the end: the record alone is the whole state.
  EXPECT_FALSE(fs::exists(cut_local / ".parlane-sync.journal"));
  const std::string path = (cut_local / filer::kSyncRecordName).string();
  EXPECT_EQ(filer::SyncRecord::Parse(test::ReadFile(path), path).entries(),
            filer::SyncRecord::Load(path).entries());
}

TEST_F(SyncSessionTest, APalmtopEditAfterACutOffPutIsAConflictNotOverwritten) {
  // What the palmtop user writes over the part a cut-off put left: more than was sent,
  // or less but on another day.
  struct Edit {
    const char* name;
    size_t size;
    bool another_day;
  };
  for (const Edit& edit : {Edit{"larger", 30000, false}, Edit{"smaller, a day later", 10, true}}) {
    SCOPED_TRACE(edit.name);
    const fs::path mine = root / "mine";
    fs::remove_all(mine);
    fs::remove_all(drive / "MINE");
    fs::create_directories(mine);
    fs::create_directories(drive / "MINE");
    test::WriteFile(mine / "BIG.DAT", "agreed");
    ASSERT_TRUE(Sync(mine, "C:\\MINE").AllDone());
    test::WriteFile(mine / "BIG.DAT", RandomBytes(20000, 3));

    bool pulled = false;
    on_progress = [&](const filer::PlanProgress& p) {
      if (!pulled && p.bytes_done > 4096) {
        sim->SetFaults({.silent = true});
        pulled = true;
      }
    };
    EXPECT_FALSE(Sync(mine, "C:\\MINE").AllDone());
    ASSERT_TRUE(pulled);
    on_progress = nullptr;
    sim->SetFaults({});
    filer.MarkLinkDown();
    filer.Connect(1);

    const std::string theirs = RandomBytes(edit.size, 4);
    test::WriteFile(drive / "MINE" / "BIG.DAT", theirs);
    if (edit.another_day) {
      const auto later = fs::last_write_time(drive / "MINE" / "BIG.DAT") + std::chrono::hours(48);
      fs::last_write_time(drive / "MINE" / "BIG.DAT", later);
    }
    filer::SyncPlan next;
    const filer::SyncSummary run = Sync(mine, "C:\\MINE", &next);
    ASSERT_EQ(next.items.size(), 1u);
    EXPECT_EQ(next.items[0].action, filer::SyncAction::kConflict) << next.items[0].reason;
    EXPECT_EQ(run.copied, 0u);
    EXPECT_TRUE(test::ReadFile(drive / "MINE" / "BIG.DAT") == theirs);
    EXPECT_TRUE(test::ReadFile(mine / "BIG.DAT") == RandomBytes(20000, 3));
  }
}

TEST_F(SyncSessionTest, ALocalFileEditedAfterThePlanIsNotReplaced) {
  // Both a file new on the palmtop and one changed there since the last sync; each is
  // edited here after the plan was made and before it runs.
  const fs::path mine = root / "mine";
  fs::create_directories(mine);
  fs::create_directories(drive / "MINE");
  test::WriteFile(mine / "OLD.TXT", "agreed");
  test::WriteFile(drive / "MINE" / "OLD.TXT", "agreed");
  ASSERT_TRUE(Sync(mine, "C:\\MINE").AllDone());
  test::WriteFile(drive / "MINE" / "OLD.TXT", "changed on the palmtop");
  test::WriteFile(drive / "MINE" / "NEW.TXT", "new on the palmtop");

  filer::SyncSession session(filer, mine.string(), "C:\\MINE", 1);
  const filer::SyncPlan plan = session.Plan({});
  ASSERT_EQ(Copies(plan), 2);
  test::WriteFile(mine / "OLD.TXT", "edited here meanwhile");
  test::WriteFile(mine / "NEW.TXT", "made here meanwhile");
  std::vector<std::string> failures;
  session.OnItemEnd = [&](const filer::SyncItem& item, bool ok, const std::string& message) {
    if (!ok) failures.push_back(item.pair.local_path + ": " + message);
  };
  const filer::SyncSummary run = session.Run(plan);
  EXPECT_EQ(run.copied, 0u);
  EXPECT_EQ(run.left, 2u);
  EXPECT_EQ(run.failed, 0u);
  std::sort(failures.begin(), failures.end());
  EXPECT_EQ(failures, (std::vector<std::string>{"NEW.TXT: changed here since the plan was made",
                                                "OLD.TXT: changed here since the plan was made"}));
  EXPECT_EQ(test::ReadFile(mine / "OLD.TXT"), "edited here meanwhile");
  EXPECT_EQ(test::ReadFile(mine / "NEW.TXT"), "made here meanwhile");

  // Both sides now differ from the record: the next sync sees two conflicts.
  filer::SyncPlan next;
  Sync(mine, "C:\\MINE", &next);
  for (const filer::SyncItem& item : next.items)
    EXPECT_EQ(item.action, filer::SyncAction::kConflict) << item.pair.local_path;
  EXPECT_EQ(next.items.size(), 2u);
}

TEST_F(SyncSessionTest, ALocalFileEditedWhileThePalmtopsCopyArrivesIsKept) {
  const fs::path mine = root / "mine";
  fs::create_directories(mine);
  fs::create_directories(drive / "MINE");
  test::WriteFile(mine / "OLD.TXT", "agreed");
  test::WriteFile(drive / "MINE" / "OLD.TXT", "agreed");
  ASSERT_TRUE(Sync(mine, "C:\\MINE").AllDone());
  test::WriteFile(drive / "MINE" / "OLD.TXT", RandomBytes(10000, 7));

  filer::SyncSession session(filer, mine.string(), "C:\\MINE", 1);
  const filer::SyncPlan plan = session.Plan({});
  ASSERT_EQ(Copies(plan), 1);
  // The edit lands after the check before the copy, with blocks still to come.
  bool edited = false;
  session.OnProgress = [&](const filer::PlanProgress& p) {
    if (edited || p.bytes_done == 0) return;
    test::WriteFile(mine / "OLD.TXT", "edited here during the copy");
    edited = true;
  };
  std::vector<std::string> ends;
  session.OnItemEnd = [&](const filer::SyncItem& item, bool ok, const std::string& message) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(item.action, filer::SyncAction::kConflict);
    ends.push_back(item.pair.local_path + ": " + message);
  };
  const filer::SyncSummary run = session.Run(plan);
  ASSERT_TRUE(edited);
  EXPECT_EQ(run.copied, 0u);
  EXPECT_EQ(run.left, 1u);
  EXPECT_EQ(run.failed, 0u);
  EXPECT_EQ(ends,
            (std::vector<std::string>{"OLD.TXT: changed here while the palmtop's copy arrived"}));
  // The edit stays, nothing of the received copy is left beside it, and the next run sees
  // both sides changed.
  EXPECT_EQ(Files(mine),
            (std::map<std::string, std::string>{{"OLD.TXT", "edited here during the copy"}}));
  filer::SyncPlan next;
  Sync(mine, "C:\\MINE", &next);
  ASSERT_EQ(next.items.size(), 1u);
  EXPECT_EQ(next.items[0].action, filer::SyncAction::kConflict) << next.items[0].reason;
}

}  // namespace
