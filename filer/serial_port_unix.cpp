#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "deadline.h"
#include "link_timeout.h"
#include "local_name.h"
#include "serial_port.h"
#include "stop_request.h"

namespace filer {

struct SerialPort::Device {
  int fd = -1;
  termios settings{};
  bool valid = false;
};

namespace {

bool SpeedOf(uint32_t baud, speed_t* speed) {
  switch (baud) {
    case 1200:
      *speed = B1200;
      return true;
    case 2400:
      *speed = B2400;
      return true;
    case 4800:
      *speed = B4800;
      return true;
    case 9600:
      *speed = B9600;
      return true;
    case 19200:
      *speed = B19200;
      return true;
    case 38400:
      *speed = B38400;
      return true;
    case 57600:
      *speed = B57600;
      return true;
    case 115200:
      *speed = B115200;
      return true;
    default:
      return false;
  }
}

// How often a wait looks for an overdue stop request: a signal may land just before the
// wait begins, and the request is only overdue later, so no signal interrupts the wait then.
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

enum class Waited { kReady, kTimeout, kStopped };

// Waits until fd is ready for events (events 0: only for the time to pass), at most
// timeout, or until a stop is requested. kReady also on a failure of the wait: the
// following read or write reports the error.
Waited WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  const Deadline end = Deadline::In(timeout);
  for (;;) {
    if (StopOverdue()) return Waited::kStopped;
    if (end.Passed()) return Waited::kTimeout;
    const Deadline slice =
        Deadline::In(std::min<std::chrono::nanoseconds>(end.Left(), kStopPollInterval));
    pollfd p{fd, events, 0};
    const int n = PollUntil(&p, events ? 1 : 0, slice);
    if (n != 0) return Waited::kReady;
  }
}

LineResult Ended(Waited waited) {
  return waited == Waited::kStopped ? LineResult::kStopped : LineResult::kTimeout;
}

}  // namespace

std::string SerialPort::OpenFailure(const std::string& device, int error_number) {
  // The device as typed may hold control bytes; they are shown as '?'.
  const std::string shown = Printable(device);
  switch (error_number) {
    case 0:
      return shown + ": not a terminal, so not a serial port";
    case EBUSY:
    case EWOULDBLOCK:
      return shown + ": in use by another program";
    case EACCES:
    case EPERM:
      return shown + ": " + std::strerror(error_number) +
             "\nTo use serial ports, join the dialout group (sudo adduser $USER dialout) and "
             "log in again";
    default:
      return shown + ": " + std::strerror(error_number);
  }
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& device, std::string* reason) {
  const auto fail = [&](int fd, int error_number) -> std::unique_ptr<SerialPort> {
    if (fd >= 0) ::close(fd);
    if (reason) *reason = OpenFailure(device, error_number);
    errno = error_number;
    return nullptr;
  };
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(-1, errno);
  // A file or a FIFO would fail only later, at the line settings, with nothing to say why.
  if (!::isatty(fd)) return fail(fd, 0);
  // TIOCEXCL keeps other users out of a terminal, but not root; the lock does.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(fd, errno);
  ::ioctl(fd, TIOCEXCL);
  auto opened = std::make_unique<Device>();
  opened->fd = fd;
  return std::unique_ptr<SerialPort>(new SerialPort(std::move(opened)));
}

SerialPort::SerialPort(std::unique_ptr<Device> device)
    : device_(std::move(device)), timeout_(ByteTimeout()) {}

SerialPort::~SerialPort() {
  if (device_->valid) ::tcsetattr(device_->fd, TCSANOW, &device_->settings);
  ::ioctl(device_->fd, TIOCNXCL);
  ::close(device_->fd);
}

bool SerialPort::ReadSettings(uint32_t* flags) {
  if (::tcgetattr(device_->fd, &device_->settings) != 0) return false;
  device_->valid = true;
  *flags = static_cast<uint32_t>(device_->settings.c_cflag);
  return true;
}

bool SerialPort::ApplySettings(uint32_t baud) {
  speed_t speed;
  if (!SpeedOf(baud, &speed)) return false;
  termios t = device_->settings;
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  // The non-blocking descriptor and poll() carry the time-outs; VMIN/VTIME stay neutral.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  if (::tcsetattr(device_->fd, TCSANOW, &t) != 0) return false;
  baud_ = baud;
  // DTR on. A pseudo-terminal has no modem lines and refuses the call; that is expected.
  int dtr = TIOCM_DTR;
  ::ioctl(device_->fd, TIOCMBIS, &dtr);
  return true;
}

bool SerialPort::SetTimeouts(std::chrono::milliseconds per_byte) {
  timeout_ = per_byte;
  return true;
}

LineResult SerialPort::Read(uint8_t* buffer, size_t capacity, size_t* received) {
  // Right after a write the reply cannot be there yet, so wait first and read once;
  // otherwise take what is waiting and wait only when nothing is.
  bool wait_first = just_wrote_;
  just_wrote_ = false;
  for (;;) {
    if (wait_first) {
      const Waited waited = WaitFor(device_->fd, POLLIN, ReadWait());
      if (waited != Waited::kReady) return Ended(waited);
    }
    const ssize_t n = ::read(device_->fd, buffer, capacity);
    if (n > 0) {
      *received = static_cast<size_t>(n);
      NoteReceived();
      return LineResult::kOk;
    }
    if (n < 0 && errno == EINTR) continue;
    const bool nothing_yet = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    // EIO (or an end of file) is what a pseudo-terminal gives while its other side is
    // closed: no byte comes, as on a serial line whose cable is pulled.
    const bool hung_up = n == 0 || (n < 0 && errno == EIO);
    if (!nothing_yet && !hung_up) return LineResult::kError;
    if (hung_up && wait_first) {
      // Woken by the hang-up, not by data: wait out the time-out so that a closed far
      // end costs a time-out, not a busy loop.
      return Ended(WaitFor(device_->fd, 0, ReadWait()));
    }
    wait_first = true;
  }
}

LineResult SerialPort::Write(const uint8_t* data, size_t size, size_t* written) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(device_->fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *written = done;
      return LineResult::kError;
    }
    const Waited waited = WaitFor(device_->fd, POLLOUT, timeout_);
    if (waited != Waited::kReady) {
      *written = done;
      return Ended(waited);
    }
  }
  *written = done;
  NoteWritten(size);
  return LineResult::kOk;
}

void SerialPort::Purge() { ::tcflush(device_->fd, TCIOFLUSH); }

void SerialPort::ClearErrors() {}

}  // namespace filer
