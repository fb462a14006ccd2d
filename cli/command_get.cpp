// get REMOTE [LOCAL]: copies one remote file. LOCAL defaults to the remote base name in
// the current directory; an existing directory LOCAL receives the file under that name.
// The base name comes from the far end's naming and must not lead out of the directory.
// The remote file is looked up first: the palmtop's answer to the open request does not
// say whether the file exists, and a missing one would arrive as an empty file.
//
// get [-r] [-n] [--retries N] REMOTE... LOCAL: with several sources, a DOS wildcard or
// -r, LOCAL is an existing directory and the copy runs as one planned batch.
#include <cstdint>

#include "batch_copy.h"
#include "command.h"
#include "link_retry.h"
#include "local_files.h"
#include "remote_lookup.h"
#include "remote_names.h"
#include "transfer_plan.h"
#include "transfer_run.h"

namespace cli {
namespace {

bool IsDirectory(const std::string& path) {
  filer::local::FileInfo st;
  return filer::local::Status(path, &st) && st.IsDirectory();
}

// The remote file's size; raises CommandError when remote names no single file.
uint32_t RemoteFileSize(filer::TFiler& filer, const std::string& remote) {
  const RemoteLookup found = LookUp(filer, remote);
  const std::string failure = "Couldn't copy file: " + Printable(remote);
  if (!found.Found()) throw CommandError(failure + " is not on the palmtop");
  if (!found.Single())
    throw CommandError(failure + " names " + std::to_string(found.entries.size()) + " entries");
  if (found.IsDirectory()) throw CommandError(failure + " is a directory");
  return found.entries[0].Object.Size();
}

bool IsBatch(const CommandContext& context) {
  const auto& args = context.args();
  return args.size() > 2 || context.options().recursive || filer::HasRemoteWildcard(args[0]);
}

int ExecuteBatch(CommandContext& context) {
  const auto& args = context.args();
  if (args.size() < 2)
    throw CommandError("Couldn't copy files: no local directory to copy them into is given");
  const std::string& local_dir = args.back();
  if (!IsDirectory(local_dir))
    throw CommandError("Couldn't copy files: " + local_dir + " is not a local directory");
  const filer::PlanOptions options = BatchPlanOptions(context);
  filer::TFiler& filer = context.Link();
  const filer::TransferPlan plan = filer::PlanGet(
      filer, std::vector<std::string>(args.begin(), args.end() - 1), local_dir, options);
  return RunBatch(context, filer, plan, options.retries);
}

int Execute(CommandContext& context) {
  if (IsBatch(context)) return ExecuteBatch(context);
  const std::string& remote = context.args()[0];
  const std::string base = RemoteBaseName(remote);
  if (auto why = UnsafeLocalNameReason(base))
    throw CommandError("Refusing the remote name \"" + Printable(remote) + "\": " + *why);

  std::string local = base;
  if (context.args().size() > 1) {
    local = context.args()[1];
    if (IsDirectory(local)) local += (local.back() == '/' ? "" : "/") + base;
  }

  if (context.options().no_clobber && filer::local::Exists(local)) {
    context.err() << "Skipped " << Printable(remote) << ": " << local << " exists.\n";
    return 0;
  }
  filer::TFiler& filer = context.Link();
  const uint32_t total = RemoteFileSize(filer, remote);
  // The receive keeps the file only at its listed size: a short block ends a receive, so
  // a read that failed on the palmtop would otherwise look like the end of the file.
  RunTransfer(
      context, filer, base, total, filer::TransferDirection::kReceive,
      [&] {
        return filer::TransferWithLinkRetries(filer, context.options().retries, [&] {
          return filer.GetFile(filer::RemotePath(remote), filer::LocalPath(local), total);
        });
      },
      [&](filer::OperationResult code, int64_t moved) -> std::string {
        if (code != filer::OperationResult::kWrongSize) return {};
        const std::string of = " bytes of " + Printable(remote) + " arrived";
        if (moved < total) return std::to_string(moved) + " of " + std::to_string(total) + of;
        return "more than the " + std::to_string(total) + " listed" + of;
      });
  return 0;
}

}  // namespace

const Command& GetCommand() {
  static const Command command{"get",   "get [-r] [-n] [--retries N] REMOTE... [LOCAL]",
                               1,       SIZE_MAX,
                               Execute, kRecursiveOption | kNoClobberOption | kRetriesOption};
  return command;
}

}  // namespace cli
