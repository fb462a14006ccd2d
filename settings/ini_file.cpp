// The settings file read and written as a whole: see ini_file.h.
#include "ini_file.h"

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include "local_files.h"
#include "local_name.h"
#include "temporary_file.h"

namespace local = filer::local;

namespace {

// The file's whole content, or nothing when it is missing, not a regular file, too big
// or unreadable; then *why says why (empty for a missing file). The file is opened
// without waiting (a FIFO would otherwise hang the open) and checked through the open
// descriptor, so a name swapped for something else after a check is never read.
std::optional<std::string> ReadContent(const std::string& path, std::string* why) {
  const int fd = local::OpenForReading(path);
  if (fd < 0) {
    if (local::Exists(path)) *why = "could not be opened";
    return std::nullopt;
  }
  local::FileInfo info;
  if (!local::Status(fd, &info) || !info.IsRegular()) {
    local::Close(fd);
    *why = info.IsDirectory() ? "is a directory" : "is not a regular file";
    return std::nullopt;
  }
  std::string content;
  char buffer[8192];
  long long n = 0;
  if (info.size <= TIniFile::kMaxFileSize) {
    while ((n = local::ReadSome(fd, buffer, sizeof buffer)) > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
      if (content.size() > TIniFile::kMaxFileSize) break;
    }
  }
  local::Close(fd);
  if (info.size > TIniFile::kMaxFileSize || content.size() > TIniFile::kMaxFileSize) {
    *why = "is larger than " + std::to_string(TIniFile::kMaxFileSize / (1024 * 1024)) + " MiB";
    return std::nullopt;
  }
  if (n < 0) {
    *why = "could not be read";
    return std::nullopt;
  }
  return content;
}

bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const long long n = local::WriteSome(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the file at target with content through a temporary file in the same
// directory, so a failure half-way (a full disk) never leaves a cut-down settings file.
bool ReplaceFile(const std::string& target, const std::string& content,
                 std::optional<uint32_t> perms) {
  std::string name;
  const size_t slash = target.find_last_of(local::kPathSeparators);
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  int fd = filer::CreateTemporaryFile(dir, target.substr(slash + 1), 0600, &name);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  ok = ok && local::SetMode(fd, perms.value_or(0644));
  ok = local::Flush(fd) && ok;
  ok = local::Close(fd) && ok;
  if (ok) ok = local::ReplaceFile(name, target);
  if (!ok) local::RemoveFile(name);
  return ok;
}

// Makes dir and the directories above it that are missing; true when dir is then there.
bool MakeDirectories(const std::string& dir) {
  for (size_t at = dir.find_first_of(local::kPathSeparators, 1); at != std::string::npos;
       at = dir.find_first_of(local::kPathSeparators, at + 1))
    local::MakeDirectory(dir.substr(0, at));
  local::MakeDirectory(dir);
  local::FileInfo info;
  return local::Status(dir, &info) && info.IsDirectory();
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

TIniText TIniFile::Load() const {
  std::string why;
  if (auto content = ReadContent(path_, &why)) return TIniText(std::move(*content), BaseName());
  TIniText text(BaseName());
  text.replaceable_ = !local::Exists(path_);
  if (!why.empty())
    text.warning_ =
        "The settings file " + filer::Printable(path_) + " " + why + ": its settings are not used";
  return text;
}

void TIniFile::Store(const TIniText& text) {
  if (!text.replaceable_) FailWrite();
  // Write through a symbolic link to the file it names, keeping the link.
  std::string target = path_;
  local::FileInfo info;
  if (local::LinkStatus(target, &info) && info.IsSymlink()) {
    if (!local::RealPath(path_, &target)) FailWrite();
  }
  std::optional<uint32_t> perms;
  const size_t slash = target.find_last_of(local::kPathSeparators);
  if (local::Status(target, &info)) {
    perms = info.mode;
  } else if (slash != std::string::npos && slash > 0) {
    if (!MakeDirectories(target.substr(0, slash))) FailWrite();
  }
  if (!ReplaceFile(target, text.Content(), perms)) FailWrite();
}

std::string TIniFile::BaseName() const {
  const size_t slash = path_.find_last_of(local::kPathSeparators);
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

void TIniFile::FailWrite() const {
  throw std::runtime_error("Unable to write to " + filer::Printable(BaseName()));
}
