/*
 * Fills a LinkSettings either from the window's settings or from command-line options, and applies
 * the result to a filer. Both ways read the devices and the code page through the same two
 * helpers. OpenLink then takes the finished settings, whichever way they were made.
 */
#include "link_settings.h"

#include "code_page_setting.h"
#include "ini_file.h"
#include "port_table.h"

namespace frontend {
namespace {

// The bound last is inclusive, and a value outside goes to the fallback rather than to the nearest
// end: Retries=12 gives the default 2, not 9.
int InRange(int value, int last, int fallback) {
  return value >= 0 && value <= last ? value : fallback;
}

}  // namespace

LinkSettings ReadLinkSettings(const TIniText& ini,
                              const std::array<std::string, 4>& default_devices) {
  LinkSettings settings;
  // The file counts ports from 0 and LinkSettings from 1: Port=2 becomes 3, COM3.
  settings.port = InRange(ini.ReadInteger("Settings", "Port", 0), 3, 0) + 1;
  settings.baud_index = static_cast<uint16_t>(
      InRange(ini.ReadInteger("Settings", "BaudRate", settings.baud_index),
              static_cast<int>(filer::BaudTable.size()) - 1, settings.baud_index));
  settings.retries =
      InRange(ini.ReadInteger("Settings", "Retries", settings.retries), 9, settings.retries);
  settings.devices = settings::ReadPortDevices(ini, default_devices);
  settings.code_page = *filer::TCodePage::Find(settings::ReadCodePageSetting(ini));
  settings.settings_warning = ini.Warning();
  return settings;
}

LinkSettings LinkSettingsFor(const cmdline::LinkOptions& options, int retries,
                             const std::string& settings_file,
                             const std::array<std::string, 4>& default_devices) {
  LinkSettings settings;
  settings.port = options.port;
  settings.baud_index = options.baud_index;
  settings.retries = retries;
  settings.trace_file = options.trace_file;
  settings.devices = default_devices;
  if (!settings_file.empty()) {
    const TIniText ini = TIniFile(settings_file).Load();
    settings.devices = settings::ReadPortDevices(ini, default_devices);
    settings.code_page = *filer::TCodePage::Find(settings::ReadCodePageSetting(ini));
    settings.settings_warning = ini.Warning();
  }
  // Options are applied after the file so that they win over it; 0 keeps the code page set so far.
  if (options.code_page != 0) settings.code_page = *filer::TCodePage::Find(options.code_page);
  // Port 2 replaces devices[1] and leaves the others, so the port must be 1 to 4 here.
  if (!options.device.empty())
    settings.devices[static_cast<size_t>(options.port - 1)] = options.device;
  return settings;
}

void OpenLink(filer::TFiler& filer, const LinkSettings& settings) {
  filer.PortDevices = settings.devices;
  filer.CodePage = settings.code_page;
  if (!settings.trace_file.empty()) filer.StartTrace(settings.trace_file);
  // This opens the port, so the devices must be in place and the trace running before it.
  filer.SetPortParams(static_cast<uint16_t>(settings.port - 1), settings.baud_index);
}

}  // namespace frontend
