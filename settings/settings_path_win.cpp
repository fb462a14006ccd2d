#include <cstdlib>

#include "port_table.h"
#include "wide_text_win.h"

namespace settings {

std::string SettingsFilePath() {
  // The roaming application data of the user, as Windows programs keep their settings.
  const wchar_t* app_data = ::_wgetenv(L"APPDATA");
  const std::string base = app_data && *app_data ? filer::Narrow(app_data) : std::string(".");
  return base + "\\Parlane\\Parlane.ini";
}

}  // namespace settings
