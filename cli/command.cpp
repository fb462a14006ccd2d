#include "command.h"

#include "ini_file.h"
#include "port_table.h"

namespace cli {

CommandContext::CommandContext(const CliOptions& options, std::ostream& out, std::ostream& err,
                               const CliEnvironment& env)
    : options_(options), out_(out), err_(err), env_(env) {}

CommandContext::~CommandContext() { Abandon(true); }

std::array<std::string, 4> CommandContext::PortDevices() const {
  // The window's port map, so that a port number opens the same device here.
  std::array<std::string, 4> devices = env_.default_devices.value_or(filer::kDefaultPortDevices);
  if (!env_.settings_file.empty())
    devices = settings::ReadPortDevices(TIniFile(env_.settings_file).Load(), devices);
  if (!options_.device.empty()) devices[static_cast<size_t>(options_.port - 1)] = options_.device;
  return devices;
}

filer::TFiler& CommandContext::Link() {
  if (filer_) return *filer_;
  filer_ = std::make_unique<filer::TFiler>();
  if (!options_.trace_file.empty()) filer_->StartTrace(options_.trace_file);
  filer_->PortDevices = PortDevices();
  filer_->SetPortParams(static_cast<uint16_t>(options_.port - 1), options_.baud_index);
  filer_->Connect(options_.port);
  return *filer_;
}

void CommandContext::Finish() {
  if (filer_) {
    filer_->Hangup();
    filer_->ClosePort();
    filer_->StopTrace();
  }
}

void CommandContext::Abandon(bool link_failed) {
  if (filer_) {
    // A broken link is only marked down, as the window's error handler does: a hang-up
    // would cost another round of time-outs and tell nothing.
    if (link_failed) filer_->MarkLinkDown();
    try {
      filer_->Shutdown();
    } catch (const std::exception&) {
      // The command's own failure is the one reported.
    }
    try {
      filer_->StopTrace();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace cli
