/*
 * Opens a pseudo-terminal pair, gives its slave a path of the caller's choosing, and undoes both
 * in Close. Open works step by step and throws at the first failure. Whatever it had opened by
 * then stays in the members, for Close or the destructor to release.
 */
#include "pty_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cable {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("cable: " + what + ": " + std::strerror(errno));
}

}  // namespace

PtyEnd::~PtyEnd() { Close(); }

void PtyEnd::Open(const std::string& link_path) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) Fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("grantpt/unlockpt");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname");
  device_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) Fail("open " + device_);
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) Fail("tcgetattr " + device_);
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(slave_, TCSANOW, &tio) != 0) Fail("tcsetattr " + device_);

  struct stat st {};
  // lstat sees the link itself, so even a dangling one is found and replaced.
  if (lstat(link_path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      // Fail takes its reason from errno, which the successful lstat did not set.
      errno = EEXIST;
      Fail(link_path + " exists and is not a symbolic link");
    }
    unlink(link_path.c_str());
  }
  if (symlink(device_.c_str(), link_path.c_str()) != 0) Fail("symlink " + link_path);
  // Stored only after symlink succeeds, so Close leaves a refused path alone.
  link_ = link_path;
}

void PtyEnd::Close() {
  if (!link_.empty()) {
    unlink(link_.c_str());
    link_.clear();
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
}

}  // namespace cable
