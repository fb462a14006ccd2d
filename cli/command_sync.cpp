// sync LOCALDIR REMOTEDIR: makes a local directory and a palmtop directory hold the same
// files. The plan is printed first, one line per action in a fixed form that scripts can
// read, with its totals and the time it will take; --dry-run ends there. Then the plan
// runs with one progress line on a terminal and a summary; exit status 0 only when
// everything in the plan was done (a conflict left alone is not done).
#include <optional>

#include "command.h"
#include "interrupt.h"
#include "local_name.h"
#include "progress.h"
#include "quantity_text.h"
#include "remote_path.h"
#include "run_report.h"
#include "sync_planner.h"
#include "sync_session.h"
#include "transfer_plan.h"
#include "tree_walk.h"

namespace cli {
namespace {

filer::SyncOptions OptionsOf(const CliOptions& o) {
  filer::SyncOptions options;
  options.allow_delete = o.allow_delete;
  if (o.prefer == "local") options.prefer = filer::SyncPrefer::kLocal;
  if (o.prefer == "remote") options.prefer = filer::SyncPrefer::kRemote;
  if (o.prefer == "newer") options.prefer = filer::SyncPrefer::kNewer;
  return options;
}

// The plan line of an item, or nothing for one the plan does not show.
std::optional<std::string> PlanLine(const filer::SyncItem& item) {
  const std::string path = filer::Printable(item.pair.local_path);
  switch (item.action) {
    case filer::SyncAction::kGet:
      return "get " + path;
    case filer::SyncAction::kPut:
      return "put " + path + " -> " + filer::Printable(item.pair.remote_path);
    case filer::SyncAction::kConflict:
      return "conflict " + path + " (" + item.reason + ")";
    case filer::SyncAction::kDeleteLocal:
      return "delete-local " + path;
    case filer::SyncAction::kDeleteRemote:
      return "delete-remote " + path;
    case filer::SyncAction::kKeep:
      return "keep " + path + " (deleted on the other side)";
    default:
      return std::nullopt;
  }
}

int Execute(CommandContext& context) {
  const std::string& local = context.args()[0];
  const std::string& remote = context.args()[1];
  filer::RequireLocalDirectory(local);
  filer::TFiler& filer = context.Link();

  filer::SyncSession session(filer, local, remote, context.options().retries);
  // On a terminal a line shows how far the walks are: a tree of thousands of files takes
  // a while to read before the plan can be shown.
  std::string shown_directory;
  auto last_drawn = std::chrono::steady_clock::now();
  bool drawn = false;
  const filer::WalkProgress progress = [&](const filer::WalkPosition& at) {
    const auto now = std::chrono::steady_clock::now();
    if (at.directory == shown_directory && now - last_drawn < std::chrono::milliseconds(200))
      return true;
    shown_directory = at.directory;
    last_drawn = now;
    drawn = true;
    context.err() << "\rReading " << filer::Printable(at.directory) << " (" << at.entries
                  << " entries)\x1b[K" << std::flush;
    return true;
  };
  filer::SyncPlan plan;
  try {
    // The walk lists the palmtop directory straight away and looks it up only when the
    // listing comes back empty, so that a directory that is there costs no search of
    // its own.
    plan = session.Plan(OptionsOf(context.options()),
                        context.env().progress_bar ? progress : filer::WalkProgress());
  } catch (const filer::ENoRemoteDirectory&) {
    if (drawn) context.err() << "\n";
    throw CommandError("The palmtop has no directory " + filer::Printable(remote));
  } catch (...) {
    if (drawn) context.err() << "\n";
    throw;
  }
  if (drawn) context.err() << "\n";
  for (const filer::WalkProblem& p : session.problems())
    context.err() << "skipped " << filer::Printable(p.path) << " (" << p.reason << ")\n";

  std::ostream& out = context.out();
  for (const filer::SyncItem& item : plan.items) {
    if (auto line = PlanLine(item)) out << *line << "\n";
  }
  const filer::SyncTotals t = plan.Totals();
  out << t.gets << " to get (" << t.get_bytes << " bytes), " << t.puts << " to put (" << t.put_bytes
      << " bytes), " << t.conflicts << " conflicts, " << t.delete_local << " to delete here, "
      << t.delete_remote << " to delete on the palmtop, " << t.keeps << " kept; about "
      << frontend::SecondsText(filer::EstimateSyncSeconds(plan, context.Baud())) << " at "
      << context.Baud() << " bit/s\n";
  out.flush();
  // A run that deletes this much is more likely a side read wrong than the user's wish.
  const std::optional<std::string> too_many =
      context.options().force_delete ? std::nullopt : filer::DeletionCapExceeded(plan);
  if (too_many)
    context.err() << (context.options().dry_run ? "The run would stop" : "Stopped")
                  << " before deleting anything: " << *too_many
                  << " (--force-delete carries it out)\n";
  if (context.options().dry_run) return 0;
  if (too_many) return 1;
  session.force_delete = context.options().force_delete;

  std::optional<ProgressBar> bar;
  if (context.env().progress_bar && t.get_bytes + t.put_bytes > 0) {
    bar.emplace(context.err(), "sync", t.get_bytes + t.put_bytes);
    bar->Update(0);
  }
  InterruptGuard interrupt;
  session.OnCheckAbort = [] { return InterruptGuard::Requested(); };
  session.OnProgress = [&bar](const filer::PlanProgress& p) {
    if (bar) bar->Update(p.bytes_done);
  };
  session.OnItemEnd = [&](const filer::SyncItem& item, bool ok, const std::string& message) {
    if (ok) return;
    if (bar) bar->Finish();
    bar.reset();
    if (item.action == filer::SyncAction::kConflict)
      context.err() << "conflict " << filer::Printable(item.pair.local_path) << " (" << message
                    << "), left alone\n";
    else
      context.err() << "failed " << filer::Printable(item.pair.local_path) << ": " << message
                    << "\n";
  };
  filer::SyncSummary s;
  try {
    s = session.Run(plan);
  } catch (...) {
    if (bar) bar->Finish();
    throw;
  }
  if (bar) bar->Finish();
  if (!s.link_lost.empty()) context.err() << "The link is lost: " << s.link_lost << "\n";
  if (!s.stopped_left.empty())
    context.err() << "An incomplete " << filer::Printable(s.stopped_left)
                  << " may be left on the palmtop\n";
  out << frontend::SummaryLine(s) << "\n";
  return frontend::ExitStatus(s, InterruptGuard::ExitCode());
}

}  // namespace

const Command& SyncCommand() {
  static const Command command{
      "sync",
      "sync [--dry-run] [--prefer local|remote|newer] [--delete [--force-delete]] [--retries N] "
      "LOCALDIR REMOTEDIR",
      2,
      2,
      Execute,
      kRetriesOption | kDryRunOption | kDeleteOption | kPreferOption | kForceDeleteOption};
  return command;
}

}  // namespace cli
