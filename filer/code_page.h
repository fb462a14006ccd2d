// The one conversion between the palmtop's names and this side's text. DOS keeps a name as
// bytes of its OEM code page (code_page_tables.h); on the PC every name is UTF-8. TFiler
// converts each name that arrives and each path it sends, so that everything above the
// link (plans, the sync record, the window, the command line, the mount) holds UTF-8 only.
// DOS upper-cases and matches names through the page too: 'é' and 'É' are one name in 850.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code_page_tables.h"

namespace filer {

// The first count characters of UTF-8 text (a byte that is not UTF-8 counts as one): a
// DOS name cut to its 8 or 3 characters.
std::string FirstChars(std::string_view text, size_t count);

class TCodePage {
 public:
  // Code page 437.
  TCodePage();
  // The page of that number, or nothing when it is not one of kCodePageTables.
  static std::optional<TCodePage> Find(int number);
  // The numbers of every page, the default first: "437, 850, 852, 860, 863, 865 or 866"
  // as a message lists them.
  static std::vector<int> Numbers();
  static std::string NumbersText();

  int Number() const { return table_->number; }
  bool operator==(const TCodePage& other) const { return table_ == other.table_; }

  // The DOS bytes of a name as UTF-8 text: each byte as the character the page gives it.
  // Total and reversible: every byte has its character, none shares another's. Control
  // bytes stay the control characters they are.
  std::string ToUtf8(std::string_view dos) const;
  // The DOS bytes of UTF-8 text, or nothing when the text is not UTF-8 or holds a
  // character the page lacks (WhyNotDos says which).
  std::optional<std::string> ToDos(std::string_view text) const;
  // Why text has no DOS bytes ("code page 437 has no \"€\"", "it holds a byte that is not
  // UTF-8"), or empty when it has.
  std::string WhyNotDos(std::string_view text) const;
  // How many bytes text takes on the palmtop: one for each character.
  size_t DosSize(std::string_view text) const;
  // True when c has a byte in the page.
  bool Holds(char32_t c) const { return ByteOfChar(*table_, c) >= 0; }

  // c as DOS upper-cases it in this page ('é' gives 'É' in 437 and 850, 'ß' stays 'ß').
  char32_t Upper(char32_t c) const;
  // UTF-8 text with each letter upper-cased as DOS does; a byte that is not UTF-8 stays.
  std::string Upper(std::string_view text) const;
  // c as a name is shown in lower case: the letter of the page that DOS upper-cases to c
  // ('É' gives 'é'), or c itself where there is none ('ß', and 437's 'à' stays 'à').
  char32_t Lower(char32_t c) const;
  // UTF-8 text with each letter lower-cased so; a byte that is not UTF-8 stays. The result
  // is the same name to DOS.
  std::string Lower(std::string_view text) const;
  // True when DOS holds a and b (UTF-8) as one name: equal once upper-cased.
  bool SameName(std::string_view a, std::string_view b) const;

  const CodePageTable& Table() const { return *table_; }

 private:
  explicit TCodePage(const CodePageTable* table) : table_(table) {}

  const CodePageTable* table_;
};

}  // namespace filer
