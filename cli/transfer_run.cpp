/*
 * Runs a transfer between setting and clearing the filer's two callbacks. The abort poll reads the
 * interrupt flag; the progress callback notes the bytes done and redraws the bar. Afterwards the
 * result code is compared with the success code of the direction, and any other code ends in a
 * CommandError.
 */
#include "transfer_run.h"

#include <optional>

#include "interrupt.h"
#include "progress.h"
#include "stop_request.h"

namespace cli {

int64_t RunTransfer(CommandContext& context, filer::TFiler& filer, const std::string& label,
                    int64_t total, filer::TransferDirection direction,
                    const std::function<filer::OperationResult()>& transfer,
                    const ExplainFailure& explain) {
  const filer::OperationResult success_code = direction == filer::TransferDirection::kReceive
                                                  ? filer::OperationResult::kReceived
                                                  : filer::OperationResult::kSent;
  std::optional<ProgressBar> bar;
  if (context.env().progress_bar) {
    bar.emplace(context.err(), label, total);
    bar->Update(0);
  }
  filer.OnCheckAbort = [] { return InterruptGuard::Requested(); };
  int64_t moved = 0;
  // Holds references to this call's locals, so it must be taken out of filer before they go. moved
  // is the last count reported here, and stays 0 if no progress was reported.
  filer.OnProgress = [&bar, &moved](int64_t, int64_t, int64_t done) {
    moved = done;
    if (bar) bar->Update(done);
  };

  filer::OperationResult code = filer::OperationResult::kAborted;
  try {
    code = transfer();
  } catch (...) {
    // An exception leaves by this path, which needs the same clean-up as a normal return.
    filer.OnProgress = nullptr;
    filer.OnCheckAbort = nullptr;
    if (bar) bar->Finish();
    throw;
  }
  filer.OnProgress = nullptr;
  filer.OnCheckAbort = nullptr;
  if (bar) bar->Finish();

  if (code == success_code) return moved;
  std::string why = explain ? explain(code, moved) : std::string();
  if (why.empty()) why = filer::DescribeTransferResult(code, direction);
  const std::string message = "Couldn't copy file: " + why;
  if (code == filer::OperationResult::kAborted) {
    // Stopped cleanly between blocks: what follows (removing a cut-short remote file, the
    // goodbye) may use the link again; another signal stops that too.
    filer::ClearStopRequest();
    throw CommandError(message, InterruptGuard::ExitCode());
  }
  throw CommandError(message);
}

}  // namespace cli
