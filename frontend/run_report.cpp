/*
 * Turns the summary of a finished copy or sync into report lines and an exit status. FailedFiles
 * supplies the failure count of both summary lines and decides the status of a copy, so what is
 * printed and what is returned follow one rule.
 */
#include "run_report.h"

#include "quantity_text.h"

namespace frontend {
namespace {

constexpr char kCopyStopped[] = "Copy stopped: ";

}  // namespace

size_t FailedFiles(const filer::RunSummary& summary) {
  // With 2 failed and 3 not started, a lost link reports 5 failures and a user's stop reports 2.
  return summary.failed + (summary.aborted ? 0 : summary.not_started);
}

size_t FailedFiles(const filer::SyncSummary& summary) {
  return summary.failed + (summary.aborted ? 0 : summary.not_started);
}

std::string SummaryLine(const filer::RunSummary& summary) {
  return std::to_string(summary.copied) + " copied, " + std::to_string(summary.skipped) +
         " skipped, " + std::to_string(FailedFiles(summary)) + " failed, " +
         std::to_string(summary.bytes) + " bytes in " + SecondsText(summary.seconds);
}

std::string SummaryLine(const filer::SyncSummary& summary) {
  // The sync's left count is what the line calls skipped.
  return std::to_string(summary.copied) + " copied, " + std::to_string(summary.deleted) +
         " deleted, " + std::to_string(summary.left) + " skipped, " +
         std::to_string(FailedFiles(summary)) + " failed, " + std::to_string(summary.bytes) +
         " bytes in " + SecondsText(summary.seconds);
}

std::string StoppedLine(const filer::RunSummary& summary) {
  return kCopyStopped + std::to_string(summary.not_started) + " file(s) not copied";
}

std::string OutcomeLine(const filer::RunSummary& summary) {
  return (summary.aborted ? kCopyStopped : "") + SummaryLine(summary);
}

std::string OutcomeLine(const filer::SyncSummary& summary) {
  return (summary.aborted ? kCopyStopped : "") + SummaryLine(summary);
}

int ExitStatus(const filer::RunSummary& summary, int stopped_status) {
  // The stop is tested first, so a stopped run returns stopped_status even when some files had
  // failed before it.
  if (summary.aborted) return stopped_status;
  // A lost link makes the run a failure even if the count of failed files is 0.
  return FailedFiles(summary) == 0 && summary.link_lost.empty() ? kExitSuccess : kExitFailure;
}

int ExitStatus(const filer::SyncSummary& summary, int stopped_status) {
  if (summary.aborted) return stopped_status;
  return summary.AllDone() ? kExitSuccess : kExitFailure;
}

}  // namespace frontend
