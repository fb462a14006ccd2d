// get REMOTE [LOCAL]: copies one remote file. LOCAL defaults to the remote base name in
// the current directory; an existing directory LOCAL receives the file under that name.
// The base name comes from the far end's naming and must not lead out of the directory.
// The remote file is looked up first: the palmtop's answer to the open request does not
// say whether the file exists, and a missing one would arrive as an empty file.
#include <sys/stat.h>

#include "command.h"
#include "remote_lookup.h"
#include "remote_names.h"
#include "transfer_run.h"

namespace cli {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The remote file's size; raises CommandError when remote names no single file.
int64_t RemoteFileSize(filer::TFiler& filer, const std::string& remote) {
  const RemoteLookup found = LookUp(filer, remote);
  const std::string failure = "Couldn't copy file: " + Printable(remote);
  if (!found.Found()) throw CommandError(failure + " is not on the palmtop");
  if (!found.Single())
    throw CommandError(failure + " names " + std::to_string(found.entries.size()) + " entries");
  if (found.IsDirectory()) throw CommandError(failure + " is a directory");
  return found.entries[0].Object.Size();
}

int Execute(CommandContext& context) {
  const std::string& remote = context.args()[0];
  const std::string base = RemoteBaseName(remote);
  if (auto why = UnsafeLocalNameReason(base))
    throw CommandError("Refusing the remote name \"" + Printable(remote) + "\": " + *why);

  std::string local = base;
  if (context.args().size() > 1) {
    local = context.args()[1];
    if (IsDirectory(local)) local += (local.back() == '/' ? "" : "/") + base;
  }

  filer::TFiler& filer = context.Link();
  const int64_t total = RemoteFileSize(filer, remote);
  const int64_t moved = RunTransfer(context, filer, base, total, filer::orReceived,
                                    [&] { return filer.GetFile(remote, local); });
  // A short block ends a receive, so a read that failed on the palmtop looks like the end.
  if (moved != total)
    throw CommandError("Couldn't copy file: " + std::to_string(moved) + " of " +
                       std::to_string(total) + " bytes of " + Printable(remote) + " arrived");
  return 0;
}

}  // namespace

const Command& GetCommand() {
  static const Command command{"get", "get REMOTE [LOCAL]", 1, 2, Execute};
  return command;
}

}  // namespace cli
