// A fixture that serves a temporary directory as drive C through the far end on a
// pseudo-terminal and runs parlane-cli commands in-process against it, collecting the
// exit status and what each command wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "link_timeout.h"
#include "run_cli.h"
#include "simulator.h"

namespace test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class CliFarEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    filer::SetByteTimeout(std::chrono::milliseconds(200));
    root = fs::path(::testing::TempDir()) /
           ("cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    drive = root / "drive";
    local = root / "local";
    fs::create_directories(drive);
    fs::create_directories(local);
    link = (root / "link").string();
    StartFarEnd(palmsim::Options{});
  }

  void TearDown() override {
    if (sim) sim->Stop();
    fs::remove_all(root);
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
  }

  // (Re)starts the far end with options; drive C is always the fixture's directory.
  void StartFarEnd(palmsim::Options options) {
    if (sim) sim->Stop();
    sim.reset();
    options.drives['C'] = drive.string();
    sim = std::make_unique<palmsim::Simulator>(options);
    sim->StartPty(link);
  }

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

  // Function codes of the requests the far end received since the last clear.
  std::vector<int> Functions() const {
    std::vector<int> codes;
    for (const auto& r : sim->Requests()) codes.push_back(r.function);
    return codes;
  }

  fs::path root, drive, local;
  std::string link;
  std::unique_ptr<palmsim::Simulator> sim;
};

}  // namespace test
