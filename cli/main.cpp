// parlane-cli: the command-line client of the palmtop link.
#include <unistd.h>

#include <iostream>

#include "port_table.h"
#include "run_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::CliEnvironment env;
  env.progress_bar = ::isatty(STDERR_FILENO) == 1;
  env.settings_file = settings::SettingsFilePath();
  const int status = cli::RunCli(args, std::cout, std::cerr, env);
  std::cout.flush();
  return status;
}
