/*
 * Looks for a request that can be answered without a window, and holds the usage text.
 */
#include "window_command_line.h"

namespace cmdline {

// Only whole arguments match, and an option's value is not told apart from an option: in "-style
// --help" the second word still asks for help. After "--" nothing counts, so "-- --version" gives
// kRun, as does an empty line.
WindowRequest ReadWindowCommandLine(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return WindowRequest::kHelp;
    if (arg == "--version") return WindowRequest::kVersion;
  }
  return WindowRequest::kRun;
}

std::string WindowUsage() {
  return "Usage: parlane [QT-OPTIONS]\n"
         "       parlane --help | --version\n"
         "\n"
         "The file manager for a DOS palmtop on a serial cable: the PC's files on the left,\n"
         "the palmtop's on the right. The port, the line speed and the device behind each\n"
         "of COM1 to COM4 are set in Communications > Properties and kept in\n"
         "$XDG_CONFIG_HOME/Parlane.ini (by default ~/.config/Parlane.ini).\n"
         "\n"
         "Options:\n"
         "  --help     show this text (nothing is opened)\n"
         "  --version  show the program's name and version\n"
         "\n"
         "The usual options of Qt programs are taken as well, for instance\n"
         "-platform NAME, -display DISPLAY, -style NAME or -reverse.\n";
}

}  // namespace cmdline
