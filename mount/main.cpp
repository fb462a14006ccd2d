// parlane-mount: the palmtop's drives as a folder. Connects, finds the drives, mounts,
// and serves until unmounted; then says goodbye, closes the port and removes the cache.
// Exit status: 0 after a clean unmount, 1 when the link, the mount or the goodbye
// failed, 2 for wrong usage.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "file_cache.h"
#include "filer.h"
#include "fuse_ops.h"
#include "ini_file.h"
#include "mount_options.h"
#include "palmtop_fs.h"
#include "port_table.h"
#include "serial_link.h"
#include "trace.h"
#include "version.h"

namespace {

// A listing is trusted this long before the palmtop is asked again.
constexpr std::chrono::seconds kListingLifetime{3};

int Serve(const mount::MountOptions& options) {
  mount::LinkSettings settings;
  settings.port = options.port;
  settings.baud_index = options.baud_index;
  settings.devices =
      settings::ReadPortDevices(TIniFile(settings::SettingsFilePath()).Load(), settings.devices);
  if (!options.device.empty())
    settings.devices[static_cast<size_t>(options.port - 1)] = options.device;

  if (!options.trace_file.empty()) {
    filer::DebugFileName = options.trace_file;
    filer::DebugFile.Open(filer::DebugFileName);
    filer::DebugMode = true;
  }

  mount::SerialLink link(settings);
  const std::string drives = mount::PalmtopFs::ProbeDrives(link);
  mount::FileCache cache;
  mount::PalmtopFs fs(link, cache, drives, kListingLifetime);

  std::vector<std::string> words = {"parlane-mount", "-o",
                                    "fsname=parlane,subtype=parlane,default_permissions"};
  for (const std::string& option : options.fuse_options) words.insert(words.end(), {"-o", option});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());

  fuse* session = fuse_new(&args, &mount::PalmtopOperations(), sizeof(fuse_operations), &fs);
  fuse_opt_free_args(&args);
  int status = 1;
  if (session) {
    if (fuse_mount(session, options.mountpoint.c_str()) == 0) {
      if (fuse_daemonize(options.foreground ? 1 : 0) == 0 &&
          fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
        // The loop ends with 0 at an unmount, with the signal's number at Ctrl-C (or
        // SIGTERM, SIGHUP): both are asked-for ends. A negative value is a failure.
        status = fuse_loop_mt(session, 0) >= 0 ? 0 : 1;
        fuse_remove_signal_handlers(fuse_get_session(session));
      }
      fuse_unmount(session);
    }
    fuse_destroy(session);  // runs the goodbye when the mount was served
  }
  if (!fs.Shutdown()) status = 1;
  if (filer::DebugMode) {
    filer::DebugMode = false;
    filer::DebugFile.Close();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A full cache disk then fails a write with an error instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const mount::ParsedMountLine parsed =
      mount::ParseMountLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << ".\n" << mount::MountUsage();
    return 2;
  }
  if (parsed.options.help) {
    std::cout << mount::MountUsage();
    return 0;
  }
  if (parsed.options.version) {
    std::cout << cmdline::VersionText("parlane-mount");
    return 0;
  }
  try {
    return Serve(parsed.options);
  } catch (const std::exception& e) {
    std::cerr << "parlane-mount: " << filer::ShownMessage(e) << ".\n";
    return 1;
  }
}
