// get REMOTE [LOCAL]: copies one remote file. LOCAL defaults to the remote base name in
// the current directory; an existing directory LOCAL receives the file under that name.
// The base name comes from the far end's naming and must not lead out of the directory.
#include <sys/stat.h>

#include "command.h"
#include "remote_names.h"
#include "transfer_run.h"

namespace cli {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The remote file's size from its directory entry, or -1 when the search does not
// deliver exactly one file.
int64_t RemoteSize(filer::TFiler& filer, const std::string& remote) {
  filer::TFileList list;
  filer.ReadDirectory(remote, list);
  if (list.size() != 1 || list[0].Object.Attributes().Contains(filer::TFileAttr::ftDirectory))
    return -1;
  return list[0].Object.Size();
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
  // The size is only needed for the bar's percentage and time left.
  const int64_t total = context.env().progress_bar ? RemoteSize(filer, remote) : -1;
  return RunTransfer(context, filer, base, total, filer::orReceived,
                     [&] { return filer.GetFile(remote, local); });
}

}  // namespace

const Command& GetCommand() {
  static const Command command{"get", "get REMOTE [LOCAL]", 1, 2, Execute};
  return command;
}

}  // namespace cli
