// The synchronisation planner: one table of two-sided cases (each side against its record,
// first synchronisations, every --prefer, deletions with and without --delete, copies cut
// off mid-way), and the clock cases that must not change a decision.
#include "sync_planner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace filer;

namespace {

// Builds file states by hand and checks the planner's decisions on them, without touching a file
// or a line. TwoSidedCases gives PlanPair a table of pairs one at a time, other tests give
// PlanSync whole lists to check the clock, the order and the totals, and the last gives
// DeletionCapExceeded plans it has put together itself. Dos packs a date in the time zone of the
// moment, so where the zone matters a TimeZone guard must be alive before the states are built.
constexpr int64_t kSecond = 1000000000;

// The packed DOS date of unix seconds in the PC's local time (what the palmtop would show
// for a file written at that moment), and a local state at those seconds plus ns.
uint32_t Dos(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and DOS years from 1980, hence the 80. T0 falls on 22 December 2025
  // in the table's zone, which gives 45 << 9 | 12 << 5 | 22 = 0x5B96.
  const uint32_t date =
      static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  // Seconds are kept in units of two, so T0 + 1 packs to the same value as T0. At 11:40:00, T0's
  // time in the table's zone, this is 11 << 11 | 40 << 5 = 0x5D00.
  const uint32_t time =
      static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  // With the date in the upper half, later moments give larger numbers, and a shift by 16 yields
  // the day alone.
  return date << 16 | time;
}

// Changes TZ for the whole process and restores it when the scope ends, even if an assertion
// leaves the test early. tzset follows each change because localtime_r need not notice a new TZ by
// itself.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // comma keeps both assignments under the if.
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

constexpr int64_t T0 = 1766400000;  // 22 December 2025, an even second

using L = std::optional<LocalFileState>;
using R = std::optional<RemoteFileState>;

// An empty local or remote means there is no file on that side. An empty reason matches whatever
// text the planner gives.
struct Case {
  const char* name;
  L local;
  R remote;
  bool recorded;  // the record holds the agreed state below
  PendingCopy pending;
  SyncOptions options;
  SyncAction expected;
  const char* reason;                           // a part of the expected reason
  std::optional<PutInHand> put = std::nullopt;  // a pending put's bytes and day
};

TEST(SyncPlanner, TwoSidedCases) {
  // T0 is in winter time here, far from midnight and from a clock change, so adding 86400 moves
  // the DOS date by exactly one day and adding 900 leaves the day alone.
  TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const LocalFileState l0{100, T0 * kSecond + 250000000};
  const RemoteFileState r0{100, Dos(T0)};
  // The offset of 600 lies between the 300 of r_edited and the 900 of r_later, so with kNewer this
  // copy wins against the first and loses to the second.
  const LocalFileState l_edited{120, (T0 + 600) * kSecond};
  const LocalFileState l_touched{100, (T0 + 600) * kSecond};  // same size, new date
  const RemoteFileState r_edited{130, Dos(T0 + 300)};
  const RemoteFileState r_later{130, Dos(T0 + 900)};
  const LocalFileState l_within{100, (T0 + 1) * kSecond + 900000000};  // DOS shows T0
  const LocalFileState l_beyond{100, (T0 + 3) * kSecond};
  const LocalFileState l_copy{130, (T0 + 300) * kSecond};  // a finished get of r_edited
  const SyncOptions plain{};
  const SyncOptions del{SyncPrefer::kNone, true};
  const SyncOptions local{SyncPrefer::kLocal, false};
  const SyncOptions remote{SyncPrefer::kRemote, false};
  const SyncOptions newer{SyncPrefer::kNewer, false};
  using A = SyncAction;
  using P = PendingCopy;
  // A put of 120 bytes begun on T0's day. A leftover of 100 bytes dated that day or the next
  // passes as the put's own; 121 bytes, the day before or two days later mean the palmtop's file
  // was edited since.
  const PutInHand sent{120, static_cast<uint16_t>(Dos(T0) >> 16)};
  const Case cases[] = {
      {"unchanged", l0, r0, true, P::kNone, plain, A::kUnchanged, ""},
      {"changed here", l_edited, r0, true, P::kNone, plain, A::kPut, "changed here"},
      {"touched here", l_touched, r0, true, P::kNone, plain, A::kPut, "changed here"},
      {"changed there", l0, r_edited, true, P::kNone, plain, A::kGet, "changed on the palmtop"},
      {"both changed", l_edited, r_edited, true, P::kNone, plain, A::kConflict,
       "changed on both sides"},
      {"both, prefer local", l_edited, r_edited, true, P::kNone, local, A::kPut, "local"},
      {"both, prefer remote", l_edited, r_edited, true, P::kNone, remote, A::kGet, "palmtop"},
      {"both, local newer", l_edited, r_edited, true, P::kNone, newer, A::kPut, "local copy newer"},
      {"both, palmtop newer", l_edited, r_later, true, P::kNone, newer, A::kGet,
       "palmtop's copy newer"},
      {"both, same date", l_copy, RemoteFileState{99, Dos(T0 + 300)}, true, P::kNone, newer,
       A::kConflict, "same date"},
      {"deleted here", std::nullopt, r0, true, P::kNone, plain, A::kKeep,
       "deleted on the other side"},
      {"deleted here, --delete", std::nullopt, r0, true, P::kNone, del, A::kDeleteRemote, ""},
      {"deleted there", l0, std::nullopt, true, P::kNone, plain, A::kKeep,
       "deleted on the other side"},
      {"deleted there, --delete", l0, std::nullopt, true, P::kNone, del, A::kDeleteLocal, ""},
      {"deleted here, changed there", std::nullopt, r_edited, true, P::kNone, del, A::kGet,
       "deleted here"},
      {"deleted there, changed here", l_edited, std::nullopt, true, P::kNone, del, A::kPut,
       "deleted on"},
      {"deleted on both", std::nullopt, std::nullopt, true, P::kNone, del, A::kForget, ""},
      {"first: only here", l0, std::nullopt, false, P::kNone, plain, A::kPut, "new here"},
      {"first: only there", std::nullopt, r0, false, P::kNone, plain, A::kGet,
       "new on the palmtop"},
      {"first: same", l0, r0, false, P::kNone, plain, A::kAgree, ""},
      {"first: within two seconds", l_within, r0, false, P::kNone, plain, A::kAgree, ""},
      {"first: three seconds apart", l_beyond, r0, false, P::kNone, plain, A::kConflict,
       "no record"},
      {"first: sizes differ", l0, r_edited, false, P::kNone, plain, A::kConflict, "no record"},
      {"first: sizes differ, newer", l0, r_edited, false, P::kNone, newer, A::kGet, "newer"},
      // A put cut off left at most what it sent, dated on the day of its run.
      {"cut-off put", l_edited, RemoteFileState{100, Dos(T0 + 60)}, true, P::kPut, plain, A::kPut,
       "interrupted", sent},
      {"cut-off put, nothing there", l_edited, std::nullopt, true, P::kPut, plain, A::kPut,
       "interrupted", sent},
      {"cut-off put, palmtop as agreed", l_edited, r0, true, P::kPut, plain, A::kPut, "interrupted",
       sent},
      {"cut-off put of a new file", l0, RemoteFileState{10, Dos(T0)}, false, P::kPut, plain,
       A::kPut, "interrupted", sent},
      {"cut-off put, run past midnight", l_edited, RemoteFileState{100, Dos(T0 + 86400)}, true,
       P::kPut, plain, A::kPut, "interrupted", sent},
      {"cut-off put, edited there two days later", l_edited, RemoteFileState{10, Dos(T0 + 172800)},
       true, P::kPut, plain, A::kConflict, "since an interrupted copy", sent},
      {"cut-off put, dated the day before", l_edited, RemoteFileState{10, Dos(T0 - 86400)}, true,
       P::kPut, plain, A::kConflict, "since an interrupted copy", sent},
      {"cut-off put, more there than was sent", l_edited, RemoteFileState{121, Dos(T0 + 60)}, true,
       P::kPut, plain, A::kConflict, "since an interrupted copy", sent},
      {"cut-off put, a line without what was sent", l_edited, r_edited, true, P::kPut, plain,
       A::kConflict, "since an interrupted copy"},
      {"cut-off put, source gone", std::nullopt, RemoteFileState{100, Dos(T0 + 60)}, true, P::kPut,
       plain, A::kKeep, "", sent},
      {"cut-off put, source gone, edited there since", std::nullopt,
       RemoteFileState{10, Dos(T0 + 172800)}, true, P::kPut, plain, A::kGet, "deleted here", sent},
      // What the palmtop holds of a new file cut off is a part: never a file to get.
      {"cut-off put of a new file, source gone", std::nullopt, RemoteFileState{10, Dos(T0)}, false,
       P::kPut, plain, A::kKeep, "", sent},
      {"cut-off put of a new file, source gone, --delete", std::nullopt,
       RemoteFileState{10, Dos(T0)}, false, P::kPut, del, A::kDeleteRemote, "", sent},
      {"cut-off get, old file here", l0, r_edited, true, P::kGet, plain, A::kGet, "interrupted"},
      {"cut-off get, copy here", l_copy, r_edited, true, P::kGet, plain, A::kGet, "interrupted"},
      {"cut-off get, nothing here", std::nullopt, r_edited, false, P::kGet, plain, A::kGet,
       "interrupted"},
      {"cut-off get, edited since", l_edited, r_edited, true, P::kGet, plain, A::kConflict, "both"},
      {"cut-off get, source gone", l_copy, std::nullopt, true, P::kGet, plain, A::kPut, ""},
  };
  for (const Case& c : cases) {
    SyncPair pair{"dir/file.txt", "DIR\\FILE.TXT", c.local, c.remote, std::nullopt, ""};
    // A pending copy needs a record even when nothing was agreed yet, as for a new file cut off
    // during its first put; agreed then stays empty. A pair with neither gets no record and is
    // planned as a first synchronisation.
    if (c.recorded || c.pending != P::kNone) {
      pair.record =
          SyncRecordEntry{pair.local_path, pair.remote_path, std::nullopt, c.pending, c.put};
      if (c.recorded) pair.record->agreed = AgreedState{l0, r0};
    }
    const SyncItem item = PlanPair(pair, c.options);
    EXPECT_EQ(item.action, c.expected) << c.name;
    EXPECT_NE(item.reason.find(c.reason), std::string::npos) << c.name << ": " << item.reason;
  }
}

// Each record holds the same values as its pair's two sides. The DOS dates were packed in UTC, so
// read in the new zone they would be five hours away from the local times; only comparing each
// side with its own record leaves the files unchanged. With kNewer and deletion on, a false change
// could turn into a copy.
TEST(SyncPlanner, TimeZoneChangeLeavesRecordedFilesUnchanged) {
  std::vector<SyncPair> pairs;
  {
    TimeZone zone("UTC0");
    for (int i = 0; i < 3; ++i) {
      const LocalFileState l{10 + i, (T0 + 3600 * i) * kSecond};
      const RemoteFileState r{10 + i, Dos(T0 + 3600 * i)};
      pairs.push_back(
          {"f" + std::to_string(i), "F" + std::to_string(i), l, r,
           SyncRecordEntry{"f", "F", AgreedState{l, r}, PendingCopy::kNone, std::nullopt}, ""});
    }
  }
  TimeZone moved("EST5EDT,M3.2.0,M11.1.0");
  for (const SyncItem& item : PlanSync(pairs, {SyncPrefer::kNewer, true}).items)
    EXPECT_EQ(item.action, SyncAction::kUnchanged) << item.pair.local_path;
}

// Without the refusal this pair, present only here and with no record, would be a put. The refusal
// comes before that choice, and its text is passed on whole as the reason.
TEST(SyncPlanner, RefusedPathIsAConflictWhateverIsPreferred) {
  SyncPair pair{"a",          "A",          LocalFileState{1, 0},
                std::nullopt, std::nullopt, "a directory here, a file on the palmtop"};
  const SyncItem item = PlanPair(pair, {SyncPrefer::kLocal, true});
  EXPECT_EQ(item.action, SyncAction::kConflict);
  EXPECT_EQ(item.reason, pair.refusal);
}

TEST(SyncPlanner, PlanIsInPathOrderWithTotals) {
  const LocalFileState l{100, T0 * kSecond};
  const RemoteFileState r{300, Dos(T0)};
  // The list starts with b.txt, so a plan that kept the input order would fail. c.txt is on both
  // sides with 100 and 300 bytes and no record, which makes it a conflict that adds to no byte
  // total.
  const std::vector<SyncPair> pairs = {
      {"b.txt", "B.TXT", std::nullopt, r, std::nullopt, ""},
      {"a.txt", "A.TXT", l, std::nullopt, std::nullopt, ""},
      {"c.txt", "C.TXT", l, r, std::nullopt, ""},
  };
  const SyncPlan plan = PlanSync(pairs, {});
  ASSERT_EQ(plan.items.size(), 3u);
  EXPECT_EQ(plan.items[0].pair.local_path, "a.txt");
  EXPECT_EQ(plan.items[2].pair.local_path, "c.txt");
  const SyncTotals t = plan.Totals();
  EXPECT_EQ(t.puts, 1);
  EXPECT_EQ(t.put_bytes, 100);
  EXPECT_EQ(t.gets, 1);
  EXPECT_EQ(t.get_bytes, 300);
  EXPECT_EQ(t.conflicts, 1);
  EXPECT_EQ(plan.items[2].Bytes(), 0);
}

}  // namespace

// Recorded files with the deletions a plan makes of them; the cap looks at nothing else.
struct CapCase {
  const char* name;
  int kept;                          // recorded files at the top, left alone
  std::vector<std::string> deleted;  // recorded files deleted, "L:" here, "R:" on the palmtop
  std::vector<std::string> also;     // further recorded files, left alone
  const char* stop;                  // a part of the reason, or nullptr when the run may go
};

TEST(SyncPlanner, DeletionCapStopsARunThatDeletesTooMuch) {
  // Two limits are tested. Deleting over half of one side's recorded files stops the run: 2 of 3
  // does, 2 of 4 does not, and each side counts by itself. Deleting all files of a directory tree
  // stops it when there are five, but not four. The seven kept files hold that case to 5 of 12,
  // below half, so only the second limit can stop it.
  const CapCase cases[] = {
      {"exactly half", 2, {"L:a", "L:b"}, {}, nullptr},
      {"more than half here", 1, {"L:a", "L:b"}, {}, "2 of the 3 files the record holds here"},
      {"more than half on the palmtop", 1, {"R:a", "R:b"}, {}, "on the palmtop, more than half"},
      {"half on each side", 0, {"L:a", "R:b"}, {}, nullptr},
      {"a whole directory of five",
       7,
       {"L:pics/1", "L:pics/2", "L:pics/3", "L:pics/4", "L:pics/5"},
       {},
       "all 5 files of pics here"},
      {"a whole tree of five",
       7,
       {"R:pics/1", "R:pics/2", "R:pics/a/3", "R:pics/a/4", "R:pics/b/5"},
       {},
       "all 5 files of pics on the palmtop"},
      {"a whole directory of four",
       7,
       {"L:pics/1", "L:pics/2", "L:pics/3", "L:pics/4"},
       {},
       nullptr},
      {"five of a directory of six",
       7,
       {"L:pics/1", "L:pics/2", "L:pics/3", "L:pics/4", "L:pics/5"},
       {"pics/6"},
       nullptr},
  };
  for (const CapCase& c : cases) {
    SyncPlan plan;
    auto add = [&plan](const std::string& path, SyncAction action) {
      SyncItem item;
      item.pair.local_path = path;
      // The agreed state stays empty: having a record is enough for the cap to count the file.
      item.pair.record =
          SyncRecordEntry{path, path, std::nullopt, PendingCopy::kNone, std::nullopt};
      item.action = action;
      // Items stay in the order they are added, not in path order as PlanSync gives them, so the
      // cap gets no sorted input here.
      plan.items.push_back(item);
    };
    for (int i = 0; i < c.kept; ++i) add("kept" + std::to_string(i), SyncAction::kUnchanged);
    for (const std::string& d : c.deleted)
      add(d.substr(2), d[0] == 'L' ? SyncAction::kDeleteLocal : SyncAction::kDeleteRemote);
    for (const std::string& a : c.also) add(a, SyncAction::kUnchanged);
    // A file new on one side is no recorded file: it neither raises nor lowers the limit.
    SyncItem fresh;
    // If it were counted, 2 of 3 would become 2 of 4, exactly half, and the second case would not
    // stop.
    fresh.pair.local_path = "new";
    fresh.action = SyncAction::kPut;
    plan.items.push_back(fresh);

    const std::optional<std::string> why = DeletionCapExceeded(plan);
    if (!c.stop) {
      // The message is evaluated only when the check fails, which is just when why holds a value
      // to dereference.
      EXPECT_FALSE(why) << c.name << ": " << *why;
    } else {
      // An assertion rather than an expectation, because the next line dereferences why.
      ASSERT_TRUE(why) << c.name;
      EXPECT_NE(why->find(c.stop), std::string::npos) << c.name << ": " << *why;
    }
  }
}
