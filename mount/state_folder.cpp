/*
 * Names the mount's state folders, creates them for the owner alone, and replaces and reads whole
 * files. Text is written to a temporary file that takes the final name only once complete, so a
 * reader of the final name does not meet a half-written text. Failures to make or write raise an
 * exception with the system's reason, while a failed read only returns false.
 */
#include "state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "exceptions.h"

namespace mount {
namespace {

// The reason comes from errno, so a caller that cleans up first must put the saved errno back
// before calling.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw filer::EInOutError(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The variable must name an absolute path to count; otherwise the default holds.
  if (state && state[0] == '/') return std::string(state) + "/parlane/mount";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/") + "/.local/state/parlane/mount";
}

std::string DeviceFolderName(const std::string& device) {
  std::string name;
  for (char c : device) {
    if (c == '/')
      name += "%2F";
    else if (c == '%')
      name += "%25";
    else
      name += c;
  }
  // A lone % cannot clash with another device, since a % written above is always followed by 2F or
  // 25.
  return name.empty() ? "%" : name;
}

void MakePrivateFolder(const std::string& path) {
  // Each prefix is made in turn, parents first: "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting
  // at 1 skips the leading slash.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) Fail("Cannot make the folder", part);
  }
  struct stat st;
  // lstat does not follow a link, so a link as the last part of path is refused even when it leads
  // to a folder.
  if (::lstat(path.c_str(), &st) != 0) Fail("Cannot look at the folder", path);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    Fail("Cannot use the folder", path);
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    Fail("Cannot make the folder private", path);
}

void ReplaceFile(const std::string& path, const std::string& text, bool durable) {
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());  // never written through a link left there
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail("Cannot write", temp);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      const int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      Fail("Cannot write", temp);
    }
    done += static_cast<size_t>(n);
  }
  if ((durable && ::fsync(fd) != 0) || ::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    Fail("Cannot write", temp);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    Fail("Cannot replace", path);
  }
  if (durable) {
    // The rename itself is kept only once the folder that holds it is written out.
    const size_t slash = path.rfind('/');
    // The slash is kept so that a file directly under the root gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) Fail("Cannot open the folder", folder);
    const bool synced = ::fsync(dir) == 0;
    const int saved = errno;
    ::close(dir);
    errno = saved;
    if (!synced) Fail("Cannot write out the folder", folder);
  }
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Cleared only after the open worked: a missing file leaves text as it was, while a read failure
  // can leave part of the file in it.
  text->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace mount
