// The part of get and put that copies many files: runs a transfer plan over the command's
// link with Ctrl-C wired to the abort poll, shows each DOS name a local name was mapped
// to ("notes 2026.txt -> NOTES_20.TXT") on standard output, names every failure and skip
// on standard error as it happens, draws one progress line for the whole plan on a
// terminal, and ends with the summary line on standard output.
#pragma once

#include <string>

#include "command.h"
#include "transfer_plan.h"

namespace cli {

// The plan options the command line gave: -r, -n and --retries.
filer::PlanOptions BatchPlanOptions(const CommandContext& context);

// Runs plan; returns 0 when nothing failed, 1 otherwise. Raises CommandError with exit
// status 130 after a stop by Ctrl-C (the summary is written first).
int RunBatch(CommandContext& context, filer::TFiler& filer, const filer::TransferPlan& plan,
             int retries);

}  // namespace cli
