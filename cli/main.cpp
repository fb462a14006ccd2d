// parlane-cli: the command-line client of the palmtop link.
#include <iostream>

#include "console.h"
#include "port_table.h"
#include "run_cli.h"

int main(int argc, char** argv) {
  cli::PrepareConsole();
  const std::vector<std::string> args = cli::ProgramArguments(argc, argv);
  cli::CliEnvironment env;
  // The bar is drawn on the error stream, so that stream decides whether it appears; redirecting
  // standard output alone does not turn it off.
  env.progress_bar = cli::ErrorsGoToTerminal();
  env.settings_file = settings::SettingsFilePath();
  const int status = cli::RunCli(args, std::cout, std::cerr, env);
  std::cout.flush();
  return status;
}
