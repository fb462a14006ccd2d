// A folder laid out like /dev for the serial-device search, made of things a test may open:
// pseudo-terminals (held open here, reached through links named like serial ports), plain
// files and FIFOs that answer no terminal query, and udev-style by-id links.
#pragma once

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class FakeDev {
 public:
  explicit FakeDev(const std::filesystem::path& root) : root_(root) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "serial" / "by-id");
  }
  ~FakeDev() {
    for (int fd : fds_) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeDev(const FakeDev&) = delete;
  FakeDev& operator=(const FakeDev&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  // name is a link to a new pseudo-terminal, which answers as a serial port would.
  void Terminal(const std::string& name) {
    int master = -1, slave = -1;
    char device[256];
    if (::openpty(&master, &slave, device, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    fds_.push_back(master);
    fds_.push_back(slave);
    std::filesystem::create_symlink(device, root_ / name);
  }
  void PlainFile(const std::string& name) { std::ofstream(root_ / name) << "not a port"; }
  void Fifo(const std::string& name) {
    if (::mkfifo(Path(name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }
  // serial/by-id/name, a link to target (relative to that folder, as udev makes them).
  void ById(const std::string& name, const std::string& target) {
    std::filesystem::create_symlink(target, root_ / "serial" / "by-id" / name);
  }

 private:
  std::filesystem::path root_;
  std::vector<int> fds_;
};

}  // namespace testsupport
