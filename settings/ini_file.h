// The settings file "Parlane.ini": sections of key=value lines, read and written with
// the rules of the Windows profile functions (names ignore case, values as they stand,
// a write changes one line in place and leaves every other byte of the file alone).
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

// One settings file, named by path. Nothing is cached: every read opens the file afresh
// and every write rewrites it at once, as the profile functions do, so two objects (or a
// hand edit) on the same file never disagree.
//
// Reading rules:
//  - A section starts at a line whose first non-blank character is '['; its name runs to
//    the next ']' (or the line's end), blanks around it dropped. A setting is a line
//    "key=value" inside a section; blanks around the key and the value are dropped, the
//    value is otherwise taken as it stands (backslashes and quotes kept). Lines before the
//    first section, lines without '=', and lines starting with ';' are not settings.
//  - Section and key names compare without regard to ASCII case. When a section or key
//    appears twice, the first one counts.
//  - A missing file, an unreadable or oversized one, a missing section or key give the
//    default. A key with an empty value gives the empty string.
//
// Writing rules:
//  - An existing key has its value replaced in place: the key's own spelling, the blanks
//    around the value, the line's end (CR LF or LF) and every other line stay as they were.
//  - A missing key is added after the last non-blank line of its section; a missing
//    section is added at the end of the file, after a blank line. Added lines end like
//    the file's first line (LF in a new file).
//  - A missing file is created, and so is its directory.
//  - Failure raises std::runtime_error("Unable to write to NAME"), NAME the file's base
//    name. A section, key or value that cannot be stored as one line (a line break in
//    it, ']' in a section, '=' in a key, an empty section or key) fails the same way, and
//    so does an oversized file; the file is then left untouched.
class TIniFile {
 public:
  // Largest file the module will read: anything bigger is not a settings file. Reads of
  // such a file give the defaults, writes to it raise rather than cut it down.
  static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

  explicit TIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  // The value of key in section, or def when there is none.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // The value as a decimal whole number with an optional sign; def when the value is
  // missing, not such a number, or out of range of int.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // The value read as an integer: 0 is false, any other number true; def when the value
  // is not a number.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  // Each write stores one value and writes the file before returning; it raises
  // std::runtime_error("Unable to write to NAME") when it cannot.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  // Written as "1" or "0".
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  [[noreturn]] void FailWrite() const;

  std::string path_;
};
