// The debug trace of one link: the link's owner starts and stops it (TFiler::StartTrace,
// StopTrace); while it runs the link layers write byte entries ("s22 ", "r16 ") and packet
// lines into its file. Lines end in CR LF. Output is buffered; the link writes it out at
// the end of each packet's lines, so that the file tells what happened up to a hang or a
// crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform_paths.h"  // DefaultDebugFileName

namespace filer {

// The open trace file, or none.
class TraceFile {
 public:
  TraceFile() = default;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile();

  // Creates the file at path anew (an existing file is emptied) and writes the line
  // "Starting debug...". Raises EInOutError when the file cannot be created.
  void Open(const std::string& path);
  // Writes out the buffer and closes the file; does nothing when none is open.
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // Appends text; raises EInOutError when nothing is open or the write fails.
  void Write(const char* text, size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Appends text and CR LF.
  void WriteLine(const std::string& text);
  // Appends one byte entry: the letter, the value in decimal and a blank.
  void WriteByteEntry(char letter, uint8_t value);
  // Writes out what the buffer holds.
  void Flush();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace filer
