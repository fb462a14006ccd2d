// A fixture that serves a temporary directory as drive C through the far end on a
// pseudo-terminal, with a TFiler connected to it over the real serial-port layer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "filer.h"
#include "link_timeout.h"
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

class FarEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    filer::SetByteTimeout(std::chrono::milliseconds(200));
    root = fs::path(::testing::TempDir()) /
           ("farend-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    drive = root / "drive";
    local = root / "local";
    fs::create_directories(drive);
    fs::create_directories(local);
    palmsim::Options options;
    options.drives['C'] = drive.string();
    sim = std::make_unique<palmsim::Simulator>(options);
    link = (root / "link").string();
    sim->StartPty(link);
    filer.PortDevices[0] = link;
    filer.SetPortParams(0, 7);
    ASSERT_EQ(filer.Connect(1), filer::prSuccess);
    sim->ClearRequests();
  }
  void TearDown() override {
    filer.Shutdown();
    sim->Stop();
    fs::remove_all(root);
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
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
  filer::TFiler filer;
};

}  // namespace test
