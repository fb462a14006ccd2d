// A fixture that serves a temporary directory as drive C through the far end on a
// pseudo-terminal and runs parlane-cli commands in-process against it, collecting the
// exit status and what each command wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "far_end_test.h"
#include "run_cli.h"

namespace test {

namespace fs = std::filesystem;

using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class CliFarEnd : public testsupport::FarEndTest {
 protected:
  CliFarEnd() : FarEndTest("cli") {}

  // (Re)starts the far end with options; drive C is always the fixture's directory.
  void StartFarEnd(palmsim::Options options) { RestartFarEnd(std::move(options)); }

  // Runs parlane-cli with COM1 mapped to the far end's link.
  CliRun Run(std::vector<std::string> args, cli::CliEnvironment env = {}) {
    args.insert(args.begin(), {"--device", link});
    return RunRaw(args, env);
  }
  static CliRun RunRaw(const std::vector<std::string>& args, cli::CliEnvironment env = {}) {
    std::ostringstream out, err;
    CliRun run;
    run.status = cli::RunCli(args, out, err, env);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
};

}  // namespace test
