// parlane-mount: the palmtop's drives as a folder. Connects, finds the drives, sends what
// an earlier mount of the device left unsent, mounts, and serves until unmounted; then
// sends what is left, says goodbye, closes the port and removes the clean copies.
// --pending lists the edits not sent yet. Exit status: 0 after a clean unmount, 1 when
// the link, the mount, a send or the goodbye failed, 2 for wrong usage.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "file_cache.h"
#include "filer.h"
#include "fuse_ops.h"
#include "local_name.h"
#include "mount_options.h"
#include "overlay.h"
#include "palmtop_fs.h"
#include "port_table.h"
#include "run_report.h"
#include "serial_link.h"
#include "state_folder.h"
#include "version.h"

namespace {

// A listing is trusted this long before the palmtop is asked again.
constexpr std::chrono::seconds kListingLifetime{3};

int Serve(const mount::MountOptions& options) {
  // The mount copies no files with retries of its own: a failed request is an error.
  const mount::LinkSettings settings = frontend::LinkSettingsFor(
      options, 0, settings::SettingsFilePath(), filer::kDefaultPortDevices);
  if (!settings.settings_warning.empty())
    std::cerr << "parlane-mount: warning: " << settings.settings_warning << ".\n";

  // The device's own state folder: its unsent edits and its overlay of names and times.
  const std::string device = settings.devices[static_cast<size_t>(options.port - 1)];
  const std::string device_folder = mount::StateFolder() + "/" + mount::DeviceFolderName(device);
  mount::FileCache cache(device_folder, options.cache_size);
  mount::Overlay overlay(device_folder + "/overlay");

  mount::SerialLink link(settings);
  mount::FsSettings fs_settings;
  fs_settings.drives = mount::PalmtopFs::ProbeDrives(link);
  fs_settings.listing_lifetime = kListingLifetime;
  fs_settings.upper_names = options.upper_names;
  mount::PalmtopFs fs(link, cache, overlay, fs_settings);
  const bool sent_all = fs.SendPending();
  fs.StartIdleChecks();

  std::vector<std::string> words = {"parlane-mount", "-o",
                                    "fsname=parlane,subtype=parlane,default_permissions"};
  for (const std::string& option : options.fuse_options) words.insert(words.end(), {"-o", option});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());

  fuse* session = fuse_new(&args, &mount::PalmtopOperations(), sizeof(fuse_operations), &fs);
  fuse_opt_free_args(&args);
  int status = frontend::kExitFailure;
  if (session) {
    if (fuse_mount(session, options.mountpoint.c_str()) == 0) {
      if (fuse_daemonize(options.foreground ? 1 : 0) == 0 &&
          fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
        // The loop ends with 0 at an unmount, with the signal's number at Ctrl-C (or
        // SIGTERM, SIGHUP): both are asked-for ends. A negative value is a failure.
        status = fuse_loop_mt(session, 0) >= 0 ? frontend::kExitSuccess : frontend::kExitFailure;
        fuse_remove_signal_handlers(fuse_get_session(session));
      }
      fuse_unmount(session);
    }
    fuse_destroy(session);  // runs the goodbye when the mount was served
  }
  if (!fs.Shutdown() || !sent_all) status = frontend::kExitFailure;
  return status;
}

}  // namespace

// Lists the edits not sent yet, of every device; 0 whether there are any or not.
int ListPending() {
  const std::string folder = mount::StateFolder();
  const std::vector<mount::PendingFile> pending = mount::FileCache::ListPending(folder);
  if (pending.empty()) {
    std::cout << "No edits are waiting to be sent (" << filer::Printable(folder) << ").\n";
    return 0;
  }
  for (const mount::PendingFile& file : pending) {
    std::string device = file.device;
    for (size_t at; (at = device.find("%2F")) != std::string::npos;) device.replace(at, 3, "/");
    for (size_t at; (at = device.find("%25")) != std::string::npos;) device.replace(at, 3, "%");
    std::cout << filer::Printable(device) << ": "
              << (file.remote.empty() ? std::string("(unreadable marker)")
                                      : filer::Printable(file.remote))
              << (file.name.empty() ? "" : " (" + filer::Printable(file.name) + ")") << ", "
              << file.bytes << " bytes, kept in " << filer::Printable(file.copy) << "\n";
  }
  return 0;
}

int main(int argc, char** argv) {
  // A full cache disk then fails a write with an error instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const mount::ParsedMountLine parsed =
      mount::ParseMountLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << ".\n" << mount::MountUsage();
    return frontend::kExitUsage;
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
    if (parsed.options.pending) return ListPending();
    return Serve(parsed.options);
  } catch (const mount::LinkDown& e) {
    // The port and why it failed, as the command line reports them.
    std::cerr << "parlane-mount: " << e.what() << ".\n";
    if (!e.reason().empty()) std::cerr << e.reason() << ".\n";
    return frontend::kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "parlane-mount: " << filer::ShownMessage(e) << ".\n";
    return frontend::kExitFailure;
  }
}
