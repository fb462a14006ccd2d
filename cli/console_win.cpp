/*
 * Implements the console functions with Win32 and C runtime calls, taking the arguments from the
 * UTF-16 command line instead of argv.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "console.h"
#include "wide_text_win.h"

namespace cli {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's name; a failed split gives null and so an empty list.
  for (int i = 1; wide && i < count; ++i) args.push_back(filer::Narrow(wide[i]));
  if (wide) ::LocalFree(wide);
  return args;
}

bool ErrorsGoToTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

void IgnoreFileSizeSignal() {}

void PrepareConsole() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace cli
