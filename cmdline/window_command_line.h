// The command line of the window program parlane. Qt takes its own options (-platform,
// -style, -display...) when the application object is made, and making it needs a display;
// this reading comes first and answers what needs no window: the usage and the version.
#pragma once

#include <string>
#include <vector>

namespace cmdline {

enum class WindowRequest {
  kRun,      // start the window (Qt reads the rest of the line)
  kHelp,     // --help or -h: print WindowUsage() and end
  kVersion,  // --version: print the version and end
};

// Reads args (the arguments after the program name) up to a "--"; the first of --help,
// -h and --version decides, anything else is left for Qt.
WindowRequest ReadWindowCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string WindowUsage();

}  // namespace cmdline
