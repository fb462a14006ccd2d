// The text of one settings file held in memory, read and changed with the rules of the
// Windows profile functions: names ignore case, values are taken as they stand, and a
// change edits one line in place and leaves every other byte of the text alone.
//
// Reading rules:
//  - A section starts at a line whose first non-blank character is '['; its name runs to
//    the next ']' (or the line's end), blanks around it dropped. A setting is a line
//    "key=value" inside a section; blanks around the key and the value are dropped, the
//    value is otherwise taken as it stands (backslashes and quotes kept). Lines before the
//    first section, lines without '=', and lines starting with ';' are not settings.
//  - A value ends where a comment starts: a ';' after a blank ("Port=0 ; 0 = COM1" is
//    0). A ';' inside a word ("a;b") or at the value's start (";x") is part of the value.
//  - A UTF-8 byte-order mark at the start of the text is skipped (and kept on a change).
//  - Section and key names compare without regard to ASCII case. When a section or key
//    appears twice, the first one counts.
//  - A missing section or key gives the default. A key with an empty value gives the
//    empty string.
//
// Writing rules:
//  - An existing key has its value replaced in place: the key's own spelling, the blanks
//    around the value, a comment after it, the line's end (CR LF or LF) and every other
//    line stay as they were.
//  - A missing key is added after the last non-blank line of its section; a missing
//    section is added at the end of the text, after a blank line. Added lines end like
//    the text's first line (LF in an empty text).
//  - A section, key or value that cannot be stored as one line (a line break in it, ']'
//    in a section, '=' in a key, an empty section or key), a value that would read back
//    cut short by the comment rule (one holding a ';' after a blank),
//    and a change that would make
//    the text larger than kMaxFileSize, raise std::runtime_error("Unable to write to
//    NAME"), NAME the file's base name; the text is then left as it was.
//
// The text is scanned where it lies, line by line, without a copy per line, so a large
// file costs its own size in memory and one pass a value.
#pragma once

#include <cstddef>
#include <string>

class TIniFile;

class TIniText {
 public:
  // Largest settings file: anything bigger is not one.
  static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

  // An empty text; name is the file's base name for the message of a refused change.
  explicit TIniText(std::string name = {});
  TIniText(std::string content, std::string name);

  const std::string& Content() const { return content_; }
  // Why the file this text was loaded from was not read (it then reads as empty), as one
  // line naming the file; empty when it was read or is missing.
  const std::string& Warning() const { return warning_; }

  // The value of key in section, or def when there is none.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // The value as a decimal whole number with an optional sign; def when the value is
  // missing, not such a number, or out of range of int.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // The value read as an integer: 0 is false, any other number true; def when the value
  // is not a number.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  // Written as "1" or "0".
  void WriteBool(const std::string& section, const std::string& key, bool value);

 private:
  friend class TIniFile;
  [[noreturn]] void FailWrite() const;

  std::string content_;
  std::string name_;
  // False for the text of a file that exists but could not be read (too large, not a
  // regular file, unreadable): it reads as empty, and the file is never replaced by it.
  bool replaceable_ = true;
  std::string warning_;
};
