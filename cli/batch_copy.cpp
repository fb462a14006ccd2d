/*
 * Runs a transfer plan and reports on it as it goes. RunBatch hangs callbacks on a PlanRunner:
 * item start and end write their lines through say, which interrupts the bar first, and progress
 * moves the bar. The callbacks hold references to RunBatch's locals, so they are set before Run
 * and must not be called after RunBatch returns.
 */
#include "batch_copy.h"

#include <optional>

#include "interrupt.h"
#include "plan_runner.h"
#include "progress.h"
#include "run_report.h"

namespace cli {

filer::PlanOptions BatchPlanOptions(const CommandContext& context) {
  filer::PlanOptions options;
  options.recursive = context.options().recursive;
  options.no_clobber = context.options().no_clobber;
  options.retries = context.options().retries;
  return options;
}

int RunBatch(CommandContext& context, filer::TFiler& filer, const filer::TransferPlan& plan,
             int retries) {
  std::optional<ProgressBar> bar;
  // A plan with no file to copy gets no bar, so each later use tests it first.
  if (context.env().progress_bar && plan.files_to_copy > 0)
    bar.emplace(context.err(), "", plan.bytes_to_copy);
  // A line of text goes between redraws of the bar, never into it.
  auto say = [&](std::ostream& stream, const std::string& line) {
    if (bar) bar->Interrupt();
    stream << line << '\n';
  };

  InterruptGuard interrupt;
  filer::PlanRunner runner(filer, retries);
  runner.OnCheckAbort = [] { return InterruptGuard::Requested(); };
  size_t started = 0;
  runner.OnItemStart = [&](const filer::TransferItem& item) {
    if (item.renamed && item.action != filer::ItemAction::kRefuse)
      say(context.out(), item.shown + " -> " + item.shown_destination);
    if (bar && item.kind == filer::ItemKind::kFile && item.action == filer::ItemAction::kCopy) {
      // Cuts after the last slash of either kind: the third of 12 files, sub\A.TXT, is labelled
      // "3/12 A.TXT". A name without a slash stays whole.
      const auto cut = item.shown.find_last_of("/\\");
      bar->SetLabel(std::to_string(++started) + "/" + std::to_string(plan.files_to_copy) + " " +
                    item.shown.substr(cut == std::string::npos ? 0 : cut + 1));
    }
  };
  runner.OnItemEnd = [&](const filer::TransferItem& item, filer::ItemOutcome outcome,
                         const std::string& message) {
    if (outcome == filer::ItemOutcome::kFailed)
      say(context.err(), "Couldn't copy " + item.shown + ": " + message + ".");
    else if (outcome == filer::ItemOutcome::kSkipped)
      say(context.err(), "Skipped " + item.shown + ": " + message + ".");
  };
  runner.OnProgress = [&](const filer::PlanProgress& progress) {
    if (bar) bar->Update(progress.bytes_done);
  };

  const filer::RunSummary summary = runner.Run(plan);
  if (bar) bar->Finish();
  if (!summary.link_lost.empty()) context.err() << "Couldn't go on: " << summary.link_lost << ".\n";
  context.out() << frontend::SummaryLine(summary) << '\n';
  context.out().flush();
  // The summary is flushed before the throw, so it is already out when the caller handles the
  // error.
  if (summary.aborted)
    throw CommandError(frontend::StoppedLine(summary), InterruptGuard::ExitCode());
  return frontend::ExitStatus(summary, InterruptGuard::ExitCode());
}

}  // namespace cli
