// What every end-to-end fixture starts from: a fresh temporary folder holding a directory
// that the far end serves as drive C over a pseudo-terminal, and a local directory beside
// it; plus small file helpers. Used by the gtest fixtures and the Qt Test rigs alike.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "simulator.h"

namespace testsupport {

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

// Every entry below dir as its relative path, with a closing "/" for a directory, sorted.
inline std::vector<std::string> TreeOf(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    found.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  std::sort(found.begin(), found.end());
  return found;
}

class FarEndDrive {
 public:
  // Makes root (named from tag, the process and a counter), root/drive and root/local,
  // and starts the far end with drive C on root/drive behind the link root/link.
  void StartFarEndDrive(const std::string& tag, palmsim::Options options = {}) {
    MakeFolders(tag);
    RestartFarEnd(std::move(options));
  }

  // The folders alone, for a fixture that fills the drive before the far end starts.
  void MakeFolders(const std::string& tag) {
    static std::atomic<int> serial{0};
    root = fs::temp_directory_path() /
           (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(root);
    drive = root / "drive";
    local = root / "local";
    fs::create_directories(drive);
    fs::create_directories(local);
    link = (root / "link").string();
  }

  // Starts the far end again with other options; drive C stays the fixture's directory.
  void RestartFarEnd(palmsim::Options options) {
    if (sim) sim->Stop();
    sim.reset();
    options.drives['C'] = drive.string();
    sim = std::make_unique<palmsim::Simulator>(options);
    sim->StartPty(link);
  }

  // Stops the far end and removes the whole folder.
  void StopFarEndDrive() {
    if (sim) sim->Stop();
    sim.reset();
    if (!root.empty()) fs::remove_all(root);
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

}  // namespace testsupport
