#include "command.h"

namespace cli {

CommandContext::CommandContext(const CliOptions& options, std::ostream& out, std::ostream& err,
                               const CliEnvironment& env)
    : options_(options), out_(out), err_(err), env_(env) {}

CommandContext::~CommandContext() { Abandon(true); }

frontend::LinkSettings CommandContext::LinkSettings() const {
  // The window's port map, so that a port number opens the same device here.
  return frontend::LinkSettingsFor(options_, options_.retries, env_.settings_file,
                                   env_.default_devices.value_or(filer::kDefaultPortDevices));
}

filer::TFiler& CommandContext::Link() {
  if (filer_) return *filer_;
  filer_ = std::make_unique<filer::TFiler>();
  const frontend::LinkSettings settings = LinkSettings();
  if (!settings.settings_warning.empty()) err_ << "Warning: " << settings.settings_warning << ".\n";
  frontend::OpenLink(*filer_, settings);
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
