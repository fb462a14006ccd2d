// The settings of one link as every front end takes them: the port, the devices of COM1
// to COM4 (the settings file's [Ports] table over the machine's defaults), the speed, how
// often a file the link broke is copied again, and the trace. The window reads them from
// its settings file; the command-line programs from their options over the same [Ports]
// table, so that a port number opens the same device in all of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "filer.h"
#include "ini_text.h"
#include "link_options.h"

namespace frontend {

struct LinkSettings {
  int port = 1;             // 1..4 for COM1..COM4
  uint16_t baud_index = 5;  // into filer::BaudTable (5: 38400 bit/s)
  int retries = 2;          // more tries of a file the link broke, 0..9
  std::array<std::string, 4> devices = filer::kDefaultPortDevices;
  std::string trace_file;      // when set, the link's traffic is traced into it
  filer::TCodePage code_page;  // of the palmtop's names (code_page.h)
  // Why the settings file was not read (TIniText::Warning), for the program to show.
  std::string settings_warning;

  std::string PortName() const { return "COM" + std::to_string(port); }
  uint32_t Baud() const { return filer::BaudTable[baud_index]; }
};

// The window's settings: [Settings] Port (0-3 for COM1-COM4), BaudRate (0-7), Retries
// (0-9) and CodePage (437, 850, ...), each back to its default when missing or out of
// range, and the [Ports] table over default_devices. No trace: the window starts its own.
LinkSettings ReadLinkSettings(const TIniText& ini,
                              const std::array<std::string, 4>& default_devices);

// A command line's: its port, speed and trace, the [Ports] table and CodePage of
// settings_file (none when empty) over default_devices and 437, and --device for the chosen
// port and --codepage over both. Raises as
// reading the settings file does.
LinkSettings LinkSettingsFor(const cmdline::LinkOptions& options, int retries,
                             const std::string& settings_file,
                             const std::array<std::string, 4>& default_devices);

// Gives filer the devices, starts the trace when one is asked for, and opens the port at
// the speed (SetPortParams); no connect. Raises as StartTrace and SetPortParams do.
void OpenLink(filer::TFiler& filer, const LinkSettings& settings);

}  // namespace frontend
