// Every copy of get and put: a plan (of one file or of many) run by the core's runner over
// the command's link, with Ctrl-C wired to the abort poll. Each DOS name a local name was
// mapped to is shown on standard output ("notes 2026.txt -> NOTES_20.TXT"). A batch names
// every failure and skip on standard error as it happens, draws one progress line for the
// whole plan on a terminal, and ends with the summary line on standard output. A single
// file draws its bar under its own name and ends, when it fails, with "Couldn't copy
// file: why" ("Couldn't copy NAME: why" when the plan refused it).
#pragma once

#include <string>

#include "command.h"
#include "transfer_plan.h"

namespace cli {

// The plan options the command line gave: -r, -n and --retries.
filer::PlanOptions BatchPlanOptions(const CommandContext& context);

enum class PlanShape {
  kBatch,   // several sources, a wildcard or -r
  kSingle,  // one file named by the user
};

// Runs plan (on link, connected only when the plan has something to copy); returns the
// exit status: 0 when nothing failed, 1 otherwise. Raises CommandError with exit status
// 130 after a stop by Ctrl-C (a batch writes its summary first), and for a single file
// that was not copied. After a failure of the link nothing more is sent on it.
int RunPlan(CommandContext& context, const filer::TransferPlan& plan, PlanShape shape);

}  // namespace cli
