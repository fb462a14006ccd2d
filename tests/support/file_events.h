// What happens to one file, seen through inotify on its directory: how often it was
// opened and how often another file was renamed onto it (the way a file is replaced
// whole). The kernel queues each event as the call that causes it returns, so counting
// right after an action needs no waiting. Closes are watched too though not counted: the
// kernel merges an event with an identical one just before it, and a close between two
// opens keeps them apart.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

class FileEvents {
 public:
  struct Counts {
    int opened = 0;
    int replaced = 0;
    bool operator==(const Counts&) const = default;
  };

  // Watches path's directory, which must exist.
  explicit FileEvents(const std::filesystem::path& path)
      : name_(path.filename().string()), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 ||
        ::inotify_add_watch(fd_, path.parent_path().c_str(), IN_OPEN | IN_CLOSE | IN_MOVED_TO) < 0)
      throw std::runtime_error("inotify: " + std::string(std::strerror(errno)));
  }
  ~FileEvents() { ::close(fd_); }
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  // The events on the file since the watch began or since the last call.
  Counts Take() {
    Counts counts;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return counts;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) {
          if (event->mask & IN_OPEN) ++counts.opened;
          if (event->mask & IN_MOVED_TO) ++counts.replaced;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string name_;
  int fd_;
};

}  // namespace testsupport
