// get REMOTE [LOCAL]: copies one remote file. LOCAL defaults to the remote base name in
// the current directory; an existing directory LOCAL receives the file under that name.
// The base name comes from the far end's naming and must not lead out of the directory.
// The remote file is looked up first: the palmtop's answer to the open request does not
// say whether the file exists, and a missing one would arrive as an empty file. The copy is
// a plan of that one file, run as every copy is: the file is kept only at its listed size
// and gets the palmtop's date.
//
// get [-r] [-n] [--retries N] REMOTE... LOCAL: with several sources, a DOS wildcard or
// -r, LOCAL is an existing directory and the copy runs as one planned batch.
#include "command.h"
#include "local_files.h"
#include "plan_run.h"
#include "remote_lookup.h"
#include "remote_names.h"
#include "transfer_plan.h"

namespace cli {
namespace {

bool IsDirectory(const std::string& path) {
  filer::local::FileInfo st;
  return filer::local::Status(path, &st) && st.IsDirectory();
}

// The remote file's entry; raises CommandError when remote names no single file.
filer::TFileObject RemoteFile(filer::TFiler& filer, const std::string& remote) {
  const RemoteLookup found = LookUp(filer, remote);
  const std::string failure = "Couldn't copy file: " + Printable(remote);
  if (!found.Found()) throw CommandError(failure + " is not on the palmtop");
  if (!found.Single())
    throw CommandError(failure + " names " + std::to_string(found.entries.size()) + " entries");
  if (found.IsDirectory()) throw CommandError(failure + " is a directory");
  return found.entries[0].Object;
}

// The plan of one file: remote, as the palmtop lists it, into local.
filer::TransferPlan OneFile(const std::string& remote, const filer::TFileObject& entry,
                            const std::string& local) {
  filer::TransferItem item;
  item.source = remote;
  item.destination = local;
  item.shown = Printable(remote);
  item.shown_destination = local;
  item.size = entry.Size();
  item.dos_date_time = entry.DateTime;
  filer::TransferPlan plan;
  plan.direction = filer::TransferDirection::kReceive;
  plan.Add(std::move(item));
  return plan;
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
  return RunPlan(context, plan, PlanShape::kBatch);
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
  return RunPlan(context, OneFile(remote, RemoteFile(context.Link(), remote), local),
                 PlanShape::kSingle);
}

}  // namespace

const Command& GetCommand() {
  static const Command command{"get",   "get [-r] [-n] [--retries N] REMOTE... [LOCAL]",
                               1,       SIZE_MAX,
                               Execute, kRecursiveOption | kNoClobberOption | kRetriesOption};
  return command;
}

}  // namespace cli
