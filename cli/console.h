// What the program's entry needs of the console it runs in: its arguments as UTF-8,
// whether errors go to a terminal (for the progress bar), and output in binary mode, so
// that a line ends in "\n" on every platform (console_unix.cpp, console_win.cpp).
#pragma once

#include <string>
#include <vector>

namespace cli {

// The arguments after the program's name, as UTF-8 (Windows: from the UTF-16 command line).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// True when standard error is a terminal.
bool ErrorsGoToTerminal();

// A file-size limit fails a write with EFBIG instead of killing the process (POSIX's
// SIGXFSZ ignored; Windows has no such signal).
void IgnoreFileSizeSignal();

// Standard output and error take bytes as they are (Windows: binary mode, UTF-8 console).
void PrepareConsole();

}  // namespace cli
