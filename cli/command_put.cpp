// put LOCAL DIR: sends a local file into the remote directory DIR under its base name.
// The local file is checked first, so that a file that cannot be read does not leave an
// empty file behind on the palmtop. Afterwards the remote entry is looked up: the
// palmtop's replies do not say whether it could create or fill the file (a missing
// directory, a full card), and only the entry tells.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "batch_copy.h"
#include "command.h"
#include "dos_name_lookup.h"
#include "dos_name_map.h"
#include "link_retry.h"
#include "local_files.h"
#include "remote_lookup.h"
#include "remote_names.h"
#include "transfer_plan.h"
#include "transfer_run.h"

namespace cli {
namespace {

// The size of a readable regular file; raises CommandError naming why it cannot be sent.
int64_t LocalFileSize(const std::string& path) {
  const std::string failure = "Couldn't copy file: the local file cannot be opened";
  const int fd = filer::local::OpenForReading(path);
  if (fd < 0) throw CommandError(failure + " (" + std::strerror(errno) + ")");
  filer::local::FileInfo st;
  const bool ok = filer::local::Status(fd, &st);
  filer::local::Close(fd);
  if (!ok || !st.IsRegular()) throw CommandError(failure + " (not a regular file)");
  return static_cast<int64_t>(st.size);
}

// Removes the remote file a failed put left behind, and looks it up to tell the user
// whether it is gone.
std::string RemovePartial(filer::TFiler& filer, const std::string& remote) {
  try {
    if (filer.DiscardPartialRemoteFile(remote))
      return "; no incomplete file is left on the palmtop";
  } catch (const std::exception&) {
    // The words below say it: the link failed while cleaning up.
  }
  return "; an incomplete " + Printable(remote) + " may be left on the palmtop";
}

// The name base gets in the remote directory dir, found by searching for the names it
// could take (not a listing of the whole directory); nothing when -n is given and the file
// is there already.
std::optional<std::string> RemoteNameFor(CommandContext& context, filer::TFiler& filer,
                                         const std::string& dir, const std::string& base) {
  const filer::ChosenDosName chosen =
      filer::ChooseDosName(filer, dir, base, false, context.options().retries);
  if (chosen.name.empty())
    throw CommandError("Couldn't copy file: no free DOS name is left in " + dir);
  if (context.options().no_clobber && chosen.exists) return std::nullopt;
  if (!filer::SameDosName(base, chosen.name))
    context.out() << base << " -> " << chosen.name << '\n';
  return chosen.name;
}

int ExecuteBatch(CommandContext& context) {
  const auto& args = context.args();
  const filer::PlanOptions options = BatchPlanOptions(context);
  filer::TFiler& filer = context.Link();
  const filer::TransferPlan plan = filer::PlanPut(
      filer, std::vector<std::string>(args.begin(), args.end() - 1), args.back(), options);
  return RunBatch(context, filer, plan, options.retries);
}

int Execute(CommandContext& context) {
  if (context.args().size() > 2 || context.options().recursive) return ExecuteBatch(context);
  const std::string& local = context.args()[0];
  const auto slash = local.find_last_of('/');
  const std::string base = slash == std::string::npos ? local : local.substr(slash + 1);
  // A backslash would make a path of its own on the palmtop.
  if (base.find('\\') != std::string::npos)
    throw CommandError("Refusing to send \"" + Printable(local) + "\": its name holds a backslash");
  const int64_t total = LocalFileSize(local);
  // Refused before the link is opened: the palmtop could not list such a file.
  if (static_cast<uint64_t>(total) > filer::kLargestRemoteFileSize)
    throw CommandError("Couldn't copy file: " +
                       filer::DescribeTransferResult(filer::OperationResult::kLocalTooLarge,
                                                     filer::TransferDirection::kSend));
  const std::string dir = RemoteDirectory(context.args()[1]);

  filer::TFiler& filer = context.Link();
  const auto name = RemoteNameFor(context, filer, dir, base);
  if (!name) {
    context.err() << "Skipped " << local << ": " << Printable(dir) << base << " exists.\n";
    return 0;
  }
  const std::string remote = dir + *name;
  filer::OperationResult result = filer::OperationResult::kSent;
  try {
    RunTransfer(context, filer, base, total, filer::TransferDirection::kSend, [&] {
      result = filer::TransferWithLinkRetries(filer, context.options().retries, [&] {
        return filer.PutFileAs(filer::LocalPath(local), filer::RemotePath(remote));
      });
      return result;
    });
  } catch (const CommandError& e) {
    // A put stopped half-way (Ctrl-C, a refused block) leaves a truncated file that would
    // pass for a whole one: it is removed.
    if (!filer::TFiler::LeavesPartialRemoteFile(result)) throw;
    throw CommandError(e.what() + RemovePartial(filer, remote), e.exit_code());
  }

  const RemoteLookup arrived = LookUp(filer, remote);
  const std::string failure = "Couldn't copy file: " + Printable(remote);
  if (!arrived.IsFile()) throw CommandError(failure + " did not arrive on the palmtop");
  const int64_t size = arrived.entries[0].Object.Size();
  if (size != total)
    throw CommandError(failure + " holds " + std::to_string(size) + " of " + std::to_string(total) +
                       " bytes on the palmtop" + RemovePartial(filer, remote));
  return 0;
}

}  // namespace

const Command& PutCommand() {
  static const Command command{"put",   "put [-r] [-n] [--retries N] LOCAL... DIR",
                               2,       SIZE_MAX,
                               Execute, kRecursiveOption | kNoClobberOption | kRetriesOption};
  return command;
}

}  // namespace cli
