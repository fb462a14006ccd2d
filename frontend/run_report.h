// How a front end reports a copy or a sync that has run: the summary line, the count of
// failed files, and the exit status of a program whose work was that run.
#pragma once

#include <cstddef>
#include <string>

#include "plan_runner.h"
#include "sync_session.h"

namespace frontend {

// Exit statuses of the command-line programs.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // something failed; the messages say what
inline constexpr int kExitUsage = 2;    // the command line is wrong; nothing was done

// Files that were not copied: those that failed and, unless the user stopped the run,
// those a lost link kept from being started (after a stop they are "not copied").
size_t FailedFiles(const filer::RunSummary& summary);
size_t FailedFiles(const filer::SyncSummary& summary);

// "N copied, M skipped, K failed, B bytes in S s".
std::string SummaryLine(const filer::RunSummary& summary);
// "N copied, D deleted, M skipped, K failed, B bytes in S s".
std::string SummaryLine(const filer::SyncSummary& summary);
// "Copy stopped: N file(s) not copied".
std::string StoppedLine(const filer::RunSummary& summary);
// The summary line, led by "Copy stopped: " when the user stopped the run: a stop is not
// a failure, and says so in every copy and sync.
std::string OutcomeLine(const filer::RunSummary& summary);
std::string OutcomeLine(const filer::SyncSummary& summary);

// kExitSuccess when every file was done, stopped_status after a stop, else kExitFailure.
int ExitStatus(const filer::RunSummary& summary, int stopped_status);
int ExitStatus(const filer::SyncSummary& summary, int stopped_status);

}  // namespace frontend
