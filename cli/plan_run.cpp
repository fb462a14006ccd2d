/*
 * Carries out a transfer plan for get and put and reports on it. RunPlan asks the context for the
 * link, attaches callbacks to a PlanRunner, and lets the runner call back as items start, move and
 * end; the callbacks share the progress bar and, for a single file, the failure text. What the
 * summary says is turned into an exit status or a CommandError after the run, once the bar is
 * closed.
 */
#include "plan_run.h"

#include <optional>

#include "interrupt.h"
#include "local_name.h"
#include "plan_runner.h"
#include "progress.h"
#include "run_report.h"

namespace cli {
namespace {

// Cuts at either separator, since shown may be a palmtop or a local path: C:\DATA\A.TXT and
// data/A.TXT both give A.TXT, and a bare name is returned whole.
std::string BaseOf(const std::string& shown) {
  const auto cut = shown.find_last_of("/\\");
  return shown.substr(cut == std::string::npos ? 0 : cut + 1);
}

// A plan of one file that is refused or skipped as planned: nothing to copy, no link.
int PresentUncopied(CommandContext& context, const filer::TransferItem& item) {
  if (item.action == filer::ItemAction::kSkip) {
    context.err() << "Skipped " << item.shown << ": " << item.note << ".\n";
    return frontend::kExitSuccess;
  }
  throw CommandError("Couldn't copy " + item.shown + ": " + item.note);
}

}  // namespace

filer::PlanOptions BatchPlanOptions(const CommandContext& context) {
  filer::PlanOptions options;
  options.recursive = context.options().recursive;
  options.no_clobber = context.options().no_clobber;
  options.retries = context.options().retries;
  return options;
}

int RunPlan(CommandContext& context, const filer::TransferPlan& plan, PlanShape shape) {
  const bool single = shape == PlanShape::kSingle;
  // Has to come before context.Link(), so that a lone file with nothing to copy never asks for the
  // link.
  if (single && plan.items.size() == 1 && plan.files_to_copy == 0)
    return PresentUncopied(context, plan.items.front());
  filer::TFiler& filer = context.Link();

  std::optional<ProgressBar> bar;
  if (context.env().progress_bar && plan.files_to_copy > 0)
    bar.emplace(context.err(), single ? BaseOf(plan.items.front().shown) : "", plan.bytes_to_copy);
  // A batch gets its first drawing from SetLabel when a file starts.
  if (bar && single) bar->Update(0);
  // A line of text goes between redraws of the bar, never into it.
  auto say = [&](std::ostream& stream, const std::string& line) {
    if (bar) bar->Interrupt();
    stream << line << '\n';
  };

  // Guards nest: under the one RunCli holds, this only raises the depth, so a stop requested
  // before this point is not cleared.
  InterruptGuard interrupt;
  filer::PlanRunner runner(filer, context.options().retries);
  // One file is checked by a search of its own name, not a listing of its directory.
  if (single) runner.sent_check = filer::PlanRunner::SentCheck::kByName;
  runner.OnCheckAbort = [] { return InterruptGuard::Requested(); };
  size_t started = 0;
  std::string single_failure;
  runner.OnItemStart = [&](const filer::TransferItem& item) {
    if (item.renamed && item.action != filer::ItemAction::kRefuse)
      say(context.out(), item.shown + " -> " + item.shown_destination);
    // Only files to be copied are counted, to match files_to_copy; directories and skipped files
    // would push the count past it, as in 13/12.
    if (bar && !single && item.kind == filer::ItemKind::kFile &&
        item.action == filer::ItemAction::kCopy)
      bar->SetLabel(std::to_string(++started) + "/" + std::to_string(plan.files_to_copy) + " " +
                    BaseOf(item.shown));
  };
  runner.OnItemEnd = [&](const filer::TransferItem& item, filer::ItemOutcome outcome,
                         const std::string& message) {
    // Kept back rather than printed, because it is thrown below with the prefix for a single file.
    if (outcome == filer::ItemOutcome::kFailed && single)
      single_failure = message;
    else if (outcome == filer::ItemOutcome::kFailed)
      say(context.err(), "Couldn't copy " + item.shown + ": " + message + ".");
    else if (outcome == filer::ItemOutcome::kSkipped)
      say(context.err(), "Skipped " + item.shown + ": " + message + ".");
  };
  runner.OnProgress = [&](const filer::PlanProgress& progress) {
    if (bar) bar->Update(progress.bytes_done);
  };

  const filer::RunSummary summary = runner.Run(plan);
  if (bar) bar->Finish();
  // A hang-up on a broken link would cost another round of time-outs and tell nothing.
  if (summary.link_broken) filer.MarkLinkDown();
  if (single) {
    const filer::TransferItem& item = plan.items.front();
    const std::string failure = "Couldn't copy file: ";
    // Tested before the failures, so a stop gives the interrupt status, 128 + 2 = 130 for SIGINT,
    // whatever else went wrong.
    if (summary.aborted) {
      const bool sent = plan.direction == filer::TransferDirection::kSend;
      std::string note;
      if (sent && summary.stopped_send)
        note = "; " + summary.stopped_send->cleanup.words;
      else if (sent)
        note = filer::IncompleteFileNote(summary.incomplete_left.empty(), item.destination);
      throw CommandError(failure + "the transfer was stopped" + note, InterruptGuard::ExitCode());
    }
    // The loss of the link replaces the file's own message.
    if (!summary.link_lost.empty()) single_failure = summary.link_lost;
    if (!single_failure.empty()) throw CommandError(failure + single_failure);
    return frontend::kExitSuccess;
  }
  if (!summary.link_lost.empty()) context.err() << "Couldn't go on: " << summary.link_lost << ".\n";
  context.out() << frontend::SummaryLine(summary) << '\n';
  context.out().flush();
  if (summary.aborted) {
    // A file the stop cut short on the palmtop that could not be cleaned up is named.
    if (summary.stopped_send && summary.stopped_send->MayBeLeft())
      context.err() << "An incomplete " << filer::Printable(summary.stopped_send->remote_path)
                    << " may be left on the palmtop.\n";
    throw CommandError(frontend::StoppedLine(summary), InterruptGuard::ExitCode());
  }
  return frontend::ExitStatus(summary, InterruptGuard::ExitCode());
}

}  // namespace cli
