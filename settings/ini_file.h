// The settings file "Parlane.ini": its text (ini_text.h holds the rules of sections, keys
// and values) read from the file and written back to it.
//
// Why a module of our own rather than a settings library: the available library keeps
// case-insensitivity, backslashes and comments, but it rewrites the whole file on save,
// reflowing spacing, adding blank lines and turning CR LF into LF. Users edit this file by
// hand (DebugFileName has no control in the program), so a save must not disturb their
// layout. Editing the lines in place keeps the file exactly, and the rules are small.
//
// Pure C++ with no Qt, so it builds and tests on its own.
#pragma once

#include <cstddef>
#include <string>

#include "ini_text.h"

// One settings file, named by path. Nothing is kept between calls: Load reads the file
// afresh and Store writes it at once, so two objects (or a hand edit) on the same file
// never disagree. Every value wanted is read from one Load, and every change made to
// that text is written by one Store.
//
// File rules:
//  - A missing file, an unreadable one, one that is not a regular file, or one larger
//    than kMaxFileSize reads as empty, so every value has its default; but for a missing
//    file, the text's Warning() then names the file and says why it was not read. The
//    file is opened without blocking, so a FIFO at its name never hangs a program.
//  - A store to a missing file creates it, and its directory. A store through a symbolic
//    link writes the file it names and keeps the link. A store replaces the file through
//    a temporary file beside it, so a failure half-way never leaves a cut-down file, and
//    keeps the file's permission bits.
//  - Failure raises std::runtime_error("Unable to write to NAME"), NAME the file's base
//    name, and leaves the file untouched. A file that exists but could not be read (too
//    large, not a regular file) is never replaced: storing to it fails the same way.
class TIniFile {
 public:
  static constexpr std::size_t kMaxFileSize = TIniText::kMaxFileSize;

  explicit TIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  // The file's text, read once.
  TIniText Load() const;
  // Writes text as the whole file, in one go.
  void Store(const TIniText& text);

 private:
  std::string BaseName() const;
  [[noreturn]] void FailWrite() const;

  std::string path_;
};
