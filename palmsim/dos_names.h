// DOS name rules of the far end: names in 8.3 form and upper case, the wildcard patterns
// of a directory search as DOS matches them, and the packed date and time of an entry.
// Pure functions on byte strings; no file system access. Names are DOS bytes of a code
// page (the shared tables of code_page_tables.h): DOS upper-cases their letters through it,
// and a host entry's UTF-8 name is seen through it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "code_page_tables.h"

namespace palmsim {

// The name DOS makes of a name it is given: upper case, the base cut to 8 characters and
// the extension to 3 (so LONGFILENAME.TEXT becomes LONGFILE.TEX, "FOO." becomes FOO).
// Returns false for a name DOS refuses: empty base, a second dot, a wildcard, a space, a
// control byte or one of "*+,/:;<=>?[\]|. "." and ".." are not names here.
bool NormalizeDosName(std::string_view name, std::string* dos_name,
                      const filer::CodePageTable& page = filer::kCodePageTables[0]);

// True when a name (a host entry's, as DOS bytes) is a DOS name already, apart from case: it
// is then listed, under its upper-case form. Longer names, names with two dots or odd
// characters are not.
bool FitsDos83(std::string_view dos_name,
               const filer::CodePageTable& page = filer::kCodePageTables[0]);

// The DOS bytes of a host entry's name (UTF-8) in page, or false when it has none: it is
// not UTF-8, or holds a character the page lacks. Such an entry is not seen.
bool HostNameToDos(std::string_view host_name, const filer::CodePageTable& page,
                   std::string* dos_name);
// The host name (UTF-8) of DOS bytes in page.
std::string DosToHostName(std::string_view dos_name, const filer::CodePageTable& page);

// True when DOS accepts pattern as the last part of a search path ("*.*", "*.TXT",
// "FOO?.*", or a plain name).
bool ValidPattern(std::string_view pattern);

// DOS matching of an entry name (upper case, or "." / "..") against a valid pattern: both
// are spread over the 8 + 3 character fields of a directory entry, a "*" fills the rest of
// its field with "?", and "?" matches any character or the blank padding. So "*.*" matches
// every name, "*" only names without an extension, and "FOO?.*" also matches FOO.
bool MatchesPattern(std::string_view pattern, std::string_view dos_name,
                    const filer::CodePageTable& page = filer::kCodePageTables[0]);

// A host time as a DOS packed date (high 16 bits: day, month << 5, years since 1980 << 9)
// and time (low 16 bits: seconds / 2, minutes << 5, hours << 11), in local time. Times
// before 1 January 1980 give 1 January 1980 00:00:00; times after 2107 give its last second.
uint32_t DosDateTime(time_t host_time);

}  // namespace palmsim
