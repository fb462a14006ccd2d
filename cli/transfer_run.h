// The part that get and put share: runs one transfer with Ctrl-C wired to the abort poll
// and, on a terminal, the progress bar; turns the transfer's result code into the exit
// status or a CommandError naming what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "command.h"

namespace cli {

// Words a failed transfer's code (with the bytes moved so far) for the user, or gives an
// empty text to take the usual description.
using ExplainFailure = std::function<std::string(filer::OperationResult code, int64_t moved)>;

// transfer performs GetFile (kReceive) or PutFile (kSend) on filer and returns its code.
// total is the file's size, or -1 when unknown. Returns the bytes moved; raises
// CommandError for any code but the direction's success (exit status 130 for a stop by
// Ctrl-C, else 1).
int64_t RunTransfer(CommandContext& context, filer::TFiler& filer, const std::string& label,
                    int64_t total, filer::TransferDirection direction,
                    const std::function<filer::OperationResult()>& transfer,
                    const ExplainFailure& explain = {});

}  // namespace cli
