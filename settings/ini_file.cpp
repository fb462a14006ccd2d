// The settings file read and written as a whole: see ini_file.h.
#include "ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "temporary_file.h"

namespace fs = std::filesystem;

namespace {

// The file's whole content, or nothing when it is missing, not a regular file, too big
// or unreadable.
std::optional<std::string> ReadContent(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec || size > TIniFile::kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  char buffer[8192];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (content.size() > TIniFile::kMaxFileSize) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return content;
}

bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the file at target with content through a temporary file in the same
// directory, so a failure half-way (a full disk) never leaves a cut-down settings file.
bool ReplaceFile(const fs::path& target, const std::string& content,
                 std::optional<fs::perms> perms) {
  std::string name;
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  int fd = filer::CreateTemporaryFile(dir, target.filename().string(), 0600, &name);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  std::error_code ec;
  if (ok) {
    fs::permissions(name,
                    perms.value_or(fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read),
                    ec);
    ok = !ec;
  }
  if (ok) ok = (::rename(name.c_str(), target.c_str()) == 0);
  if (!ok) ::unlink(name.c_str());
  return ok;
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

TIniText TIniFile::Load() const {
  if (auto content = ReadContent(path_)) return TIniText(std::move(*content), BaseName());
  TIniText text(BaseName());
  std::error_code ec;
  text.replaceable_ = !fs::exists(fs::status(path_, ec));
  return text;
}

void TIniFile::Store(const TIniText& text) {
  if (!text.replaceable_) FailWrite();
  // Write through a symbolic link to the file it names, keeping the link.
  std::error_code ec;
  fs::path target = path_;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) FailWrite();
  }
  std::optional<fs::perms> perms;
  auto status = fs::status(target, ec);
  if (fs::exists(status)) {
    perms = status.permissions();
  } else if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) FailWrite();
  }
  if (!ReplaceFile(target, text.Content(), perms)) FailWrite();
}

std::string TIniFile::BaseName() const { return fs::path(path_).filename().string(); }

void TIniFile::FailWrite() const { throw std::runtime_error("Unable to write to " + BaseName()); }
