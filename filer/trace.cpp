/*
 * Keeps one buffered output stream and appends trace text to it through Write, which WriteLine and
 * WriteByteEntry both end in. Failures surface as EInOutError built from errno, so errno has to be
 * current when Fail runs. Open first closes a trace that is still running, so one object can serve
 * several traces in turn.
 */
#include "trace.h"

#include <cerrno>
#include <cstring>

#include "exceptions.h"
#include "local_files.h"

namespace filer {

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw EInOutError(what + " trace file " + path + ": " + std::strerror(errno));
}
}  // namespace

TraceFile::~TraceFile() {
  // A destructor must not throw, so a failed close goes unreported here; call Close to learn of
  // it.
  if (file_) std::fclose(file_);
}

void TraceFile::Open(const std::string& path) {
  Close();
  std::FILE* file = local::CreateStreamNoFollow(path);
  if (!file) Fail("Cannot create", path);
  // A large buffer: with the trace on, every byte on the line adds an entry.
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  file_ = file;
  path_ = path;
  WriteLine("Starting debug...");
}

void TraceFile::Close() {
  if (!file_) return;
  std::FILE* file = file_;
  // Cleared before fclose, since the stream is gone even when fclose fails and the destructor must
  // not close it again.
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail("Cannot close", path_);
}

void TraceFile::Write(const char* text, size_t size) {
  if (!file_) {
    errno = EBADF;
    Fail("Cannot write to", path_);
  }
  if (std::fwrite(text, 1, size, file_) != size) Fail("Cannot write to", path_);
}

void TraceFile::WriteLine(const std::string& text) {
  Write(text);
  Write("\r\n", 2);
}

// Leading zeros are left out: 205 gives '2', '0', '5', while 7 gives only '7'. The longest entry
// is five characters, which fits the array.
void TraceFile::WriteByteEntry(char letter, uint8_t value) {
  char entry[6];
  size_t n = 0;
  entry[n++] = letter;
  if (value >= 100) entry[n++] = static_cast<char>('0' + value / 100);
  if (value >= 10) entry[n++] = static_cast<char>('0' + value / 10 % 10);
  entry[n++] = static_cast<char>('0' + value % 10);
  entry[n++] = ' ';
  Write(entry, n);
}

void TraceFile::Flush() {
  if (file_ && std::fflush(file_) != 0) Fail("Cannot write to", path_);
}

}  // namespace filer
