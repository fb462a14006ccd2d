/*
 * Builds the settings path from the environment; an empty or relative XDG_CONFIG_HOME is passed
 * over in favour of HOME.
 */
#include <cstdlib>

#include "port_table.h"

namespace settings {

std::string SettingsFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/Parlane.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/Parlane.ini";
}

}  // namespace settings
