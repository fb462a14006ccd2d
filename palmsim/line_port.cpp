/*
 * Moves bytes between the program and a line, which is either a pseudo-terminal reached through a
 * symbolic link or a serial device. Both openers leave a raw, non-blocking descriptor, so Read and
 * Write do their waiting in poll, together with the pipe of a Waker. A wake can therefore cut
 * either call short: Read then returns 0 and Write false. The pipe stays readable until Drain
 * empties it, so later waits keep ending early until then.
 */
#include "line_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frame.h"

namespace palmsim {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

speed_t SpeedOf(uint32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 0:
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      throw std::runtime_error("unsupported line speed " + std::to_string(baud));
  }
}

// True when fd became readable before the deadline.
bool Readable(int fd, const filer::Deadline& deadline) {
  pollfd p{fd, POLLIN, 0};
  return filer::PollUntil(&p, 1, deadline) > 0;
}

// How long a reply waits for room on the line before it is given up as lost.
constexpr std::chrono::seconds kRoomTimeout(2);

}  // namespace

Waker::Waker() {
  if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) Fail("pipe");
}

Waker::~Waker() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

// The flag is what Read checks before each read; the byte ends a poll already under way. A write
// that fails on a full pipe does no harm, since the pipe is then readable anyway.
void Waker::Wake() {
  woken_ = true;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(fds_[1], &byte, 1);
}

void Waker::Drain() {
  woken_ = false;
  char buffer[64];
  while (::read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

std::unique_ptr<LinePort> LinePort::OpenPty(const std::string& link_path) {
  std::unique_ptr<LinePort> port(new LinePort);
  port->is_pty_ = true;
  port->fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port->fd_ < 0) Fail("posix_openpt");
  char name[128];
  if (::grantpt(port->fd_) != 0 || ::unlockpt(port->fd_) != 0 ||
      ::ptsname_r(port->fd_, name, sizeof name) != 0) {
    Fail("pseudo-terminal");
  }
  port->device_path_ = name;
  // Kept open for the port's life: on Linux the master reports a hangup once no slave descriptor
  // is left, as when the only client closes.
  port->slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port->slave_fd_ < 0) Fail(std::string("open ") + name);
  termios tio{};
  if (::tcgetattr(port->slave_fd_, &tio) != 0) Fail("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(port->slave_fd_, TCSANOW, &tio) != 0) Fail("tcsetattr");
  ::fcntl(port->fd_, F_SETFL, ::fcntl(port->fd_, F_GETFL) | O_NONBLOCK);

  struct stat st {};
  // lstat looks at the link itself, so one left behind with a vanished target is found and
  // replaced too.
  if (::lstat(link_path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      Fail(link_path + " exists and is not a link");
    }
    ::unlink(link_path.c_str());
  }
  if (::symlink(name, link_path.c_str()) != 0) Fail("symlink " + link_path);
  // Recorded only once the link exists; after an earlier failure the destructor just closes the
  // descriptors.
  port->link_path_ = link_path;
  return port;
}

std::unique_ptr<LinePort> LinePort::OpenDevice(const std::string& path, uint32_t baud) {
  const speed_t speed = SpeedOf(baud);
  std::unique_ptr<LinePort> port(new LinePort);
  port->device_path_ = path;
  port->fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port->fd_ < 0) Fail("open " + path);
  termios tio{};
  if (::tcgetattr(port->fd_, &tio) != 0) Fail("tcgetattr " + path);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
  // With software flow control on, data bytes 0x11 and 0x13 would be swallowed as XON and XOFF.
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(port->fd_, TCSANOW, &tio) != 0) Fail("tcsetattr " + path);
  return port;
}

LinePort::~LinePort() {
  if (!link_path_.empty()) {
    // Remove the link only while it still names our device.
    char target[256];
    // readlink adds no terminating zero, so the string is built from n.
    const ssize_t n = ::readlink(link_path_.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == device_path_) {
      ::unlink(link_path_.c_str());
    }
  }
  if (slave_fd_ >= 0) ::close(slave_fd_);
  if (fd_ >= 0) ::close(fd_);
}

// Returns the number of bytes read, 0 after a wake, or -1 when the line has failed. A hangup on a
// pseudo-terminal is not a failure: the loop pauses and tries again.
ssize_t LinePort::Read(uint8_t* buffer, size_t capacity, const Waker& waker) {
  const int wake_fd = waker.fd();
  for (;;) {
    // While requests stream in, the read alone does: poll only when nothing is waiting.
    if (waker.woken()) return 0;
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got > 0) return got;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[1].revents & POLLIN) return 0;
    // Tested before the hangup flags, so bytes still waiting at a hangup are delivered first.
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n > 0) return n;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (!is_pty_) return -1;
    } else if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      continue;
    } else if (!is_pty_ || (fds[0].revents & POLLNVAL)) {
      // Waiting cannot mend an invalid descriptor, not even for a pseudo-terminal.
      return -1;
    }
    // A pseudo-terminal between clients: wait a little rather than spin.
    if (Readable(wake_fd, filer::Deadline::In(std::chrono::milliseconds(50)))) return 0;
  }
}

// False means a wake, a timeout or a failed line; *woken tells the wake apart, and it wins even
// when there is room as well.
bool LinePort::WaitWritable(int wake_fd, bool* woken) {
  pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
  const int r = filer::PollUntil(fds, 2, filer::Deadline::In(kRoomTimeout));
  *woken = (fds[1].revents & POLLIN) != 0;
  return r > 0 && !*woken && (fds[0].revents & POLLOUT);
}

bool LinePort::SleepUntil(const filer::Deadline& deadline, int wake_fd) {
  return deadline.Passed() || !Readable(wake_fd, deadline);
}

// True means the reply is finished with, whether sent or lost; false means a wake stopped it,
// perhaps after part of it went out.
bool LinePort::Write(const uint8_t* data, size_t size, int wake_fd) {
  const auto start = filer::Deadline::Clock::now();
  // At a pace, bytes go out in pieces of about 2 ms of line time, each when a cable would
  // have delivered its last byte.
  const size_t piece =
      pacing_baud_ == 0 ? size : std::max<size_t>(1, pacing_baud_ / filer::kBitsPerByte / 500);
  size_t done = 0;
  // piece is at least 1: at 1200 baud the division alone gives 0, and the loop would never
  // advance.
  while (done < size) {
    const size_t chunk = std::min(piece, size - done);
    if (pacing_baud_ != 0) {
      // Counted from start rather than from the last piece, so one late wake-up does not push back
      // all the rest.
      const int64_t due_ns = static_cast<int64_t>(done + chunk) * filer::kBitsPerByte *
                             1'000'000'000 / static_cast<int64_t>(pacing_baud_);
      const auto due = filer::Deadline::At(start + std::chrono::nanoseconds(due_ns));
      if (!SleepUntil(due, wake_fd)) return false;
    }
    size_t sent = 0;
    while (sent < chunk) {
      const ssize_t n = ::write(fd_, data + done + sent, chunk - sent);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return true;  // the line refuses: the reply is lost
      bool woken = false;
      // The time limit applies to each wait for room, not to the whole reply.
      if (!WaitWritable(wake_fd, &woken)) return !woken;  // nobody takes it: lost
    }
    done += chunk;
  }
  return true;
}

}  // namespace palmsim
