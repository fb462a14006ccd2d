// How a remote directory entry is shown, the same in the command-line client and in the
// window: its attributes as the letters H S R A, and its date as day.month.year.
#pragma once

#include <string>

#include "file_object.h"

namespace filer {

// Hidden, system, read-only and archive, always in that order: the letter in upper case
// when the attribute is set, in lower case when not ("hsRa" for a read-only file).
std::string AttributeLetters(const TFileObject& entry);

// The entry's date as day.month.year, without leading zeros ("4.7.1996").
std::string DateText(const TFileObject& entry);

}  // namespace filer
