#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "serial_devices.h"

namespace filer {
namespace {

namespace fs = std::filesystem;

// The number after prefix when name is prefix followed by digits only.
bool NumberAfter(const std::string& name, const std::string& prefix, unsigned long* number) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *number = std::stoul(digits);
  return true;
}

// A terminal answers tcgetattr; a port held with TIOCEXCL by another program refuses the
// open with EBUSY, and is a port all the same.
bool AnswersAsTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  termios settings{};
  const bool answers = ::tcgetattr(fd, &settings) == 0;
  ::close(fd);
  return answers;
}

std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path resolved = fs::canonical(path, error);
  return error ? std::string() : resolved.string();
}

}  // namespace

std::vector<std::string> FindSerialDevices(const std::string& dev_root) {
  std::vector<std::string> found;
  std::vector<std::string> named;  // what the by-id names lead to
  std::error_code error;

  std::vector<std::string> by_id;
  for (const auto& entry : fs::directory_iterator(fs::path(dev_root) / "serial" / "by-id", error)) {
    const std::string target = Canonical(entry.path().string());
    if (target.empty()) continue;  // a dangling name: its adapter is gone
    by_id.push_back(entry.path().string());
    named.push_back(target);
  }
  std::sort(by_id.begin(), by_id.end());
  found = by_id;

  for (const std::string prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    std::vector<std::pair<unsigned long, std::string>> ports;
    for (const auto& entry : fs::directory_iterator(dev_root, error)) {
      unsigned long number = 0;
      if (NumberAfter(entry.path().filename().string(), prefix, &number))
        ports.emplace_back(number, entry.path().string());
    }
    std::sort(ports.begin(), ports.end());
    for (const auto& [number, path] : ports) {
      if (std::find(named.begin(), named.end(), Canonical(path)) != named.end()) continue;
      if (AnswersAsTerminal(path)) found.push_back(path);
    }
  }
  return found;
}

bool SameDevice(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::string ca = Canonical(a);
  return !ca.empty() && ca == Canonical(b);
}

}  // namespace filer
