// Remote names are bytes; shown to a user they are read as Latin-1, where every byte is
// one character, so a name shown and typed back gives the same bytes. Text on this side
// is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace filer {

// Each byte as the Latin-1 character it stands for, in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// Each character of UTF-8 text as its Latin-1 byte; a character outside Latin-1 becomes
// '?' (one for each UTF-16 unit it takes, as the window's text conversions count), and so
// does each byte that is not valid UTF-8.
std::string Utf8ToLatin1(std::string_view text);

}  // namespace filer
