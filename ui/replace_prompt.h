// The question a copy asks before it replaces a file that is already at its destination:
// Replace, Skip, Replace All, Skip All or Cancel, and "Replace If Newer" where the dates
// of both files are known. The answers are asked for the whole plan before the first
// byte moves, in the plan's order, so that a long copy does not stop half-way for a
// question.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "transfer_plan.h"

// What is at a file's destination: its modification time (seconds since 1970), when
// known.
struct TExistingFile {
  std::optional<int64_t> modified;
};

// What is at a local path (not following a link), or nothing.
std::optional<TExistingFile> LocalFileThere(const std::string& path);

// What the plan's listing found at a put's destination on the palmtop, or nothing (no
// file there, or the plan did not list its directory).
std::optional<TExistingFile> PalmtopFileThere(const filer::TransferItem& item);

// Asks about every file of plan that exists tells of (nullopt: nothing there), and turns
// the ones not to be replaced into skips. False when the user cancelled the copy.
bool AskBeforeReplacing(
    filer::TransferPlan& plan,
    const std::function<std::optional<TExistingFile>(const filer::TransferItem&)>& exists,
    const std::function<QString(const filer::TransferItem&)>& shown);
