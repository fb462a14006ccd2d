// The part that get and put share: runs one transfer with Ctrl-C wired to the abort poll
// and, on a terminal, the progress bar; turns the transfer's result code into the exit
// status or a CommandError naming what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "command.h"

namespace cli {

// transfer performs GetFile or PutFile on filer and returns its code; success_code is
// that operation's success (15 or 18). total is the file's size, or -1 when unknown.
// Returns the bytes moved; raises CommandError for any other code (exit status 130 for a
// stop by Ctrl-C, else 1).
int64_t RunTransfer(CommandContext& context, filer::TFiler& filer, const std::string& label,
                    int64_t total, int success_code, const std::function<int()>& transfer);

}  // namespace cli
