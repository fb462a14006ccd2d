/*
 * Formats a remote entry's attributes and date as short text, reading both through TFileObject's
 * accessors.
 */
#include "entry_format.h"

namespace filer {

std::string AttributeLetters(const TFileObject& entry) {
  // The directory and volume bits have no letter, so a directory with no other attribute gives
  // "hsra".
  const TFileType set = entry.Attributes();
  std::string letters;
  letters += set.Contains(TFileAttr::ftHidden) ? 'H' : 'h';
  letters += set.Contains(TFileAttr::ftSystem) ? 'S' : 's';
  letters += set.Contains(TFileAttr::ftReadOnly) ? 'R' : 'r';
  letters += set.Contains(TFileAttr::ftArchive) ? 'A' : 'a';
  return letters;
}

std::string DateText(const TFileObject& entry) {
  return std::to_string(entry.Day()) + "." + std::to_string(entry.Month()) + "." +
         std::to_string(entry.Year());
}

}  // namespace filer
