// Names for new entries on the palmtop. DOS keeps names in 8.3 form, so it would cut
// longname1.txt and longname2.txt both to LONGNAME.TXT and the second copy would replace
// the first. DosNameOf gives the name DOS would make of a local name; DosNameMap chooses,
// for one remote directory, a name that collides with no other source of the batch: the
// first free BASE~N.EXT when the plain DOS name is taken.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "code_page.h"

namespace filer {

// The name DOS would make of a local name (UTF-8), in UTF-8: upper case as DOS makes it in
// the code page, the base cut to 8 characters and the extension (after the last dot) to
// 3; every character DOS refuses in a name (control characters, space, "*+,./:;<=>?[\]|)
// and every one the page lacks becomes '_', one for each character. A name starting with
// a dot has no extension (".profile" gives "_PROFILE"); an empty base becomes "_".
// "notes 2026.txt" gives "NOTES_20.TXT", "café.txt" "CAFÉ.TXT", "€uro.txt" "_URO.TXT".
std::string DosNameOf(std::string_view local_name, const TCodePage& page);

// True when DOS holds a and b as one name: the same apart from case as the page has it.
bool SameDosName(std::string_view a, std::string_view b, const TCodePage& page);

// True when DOS takes dos_name (an 8.3 name) for a device: CON, PRN, AUX, NUL, COM1 to
// COM4, LPT1 to LPT3 and CLOCK$, whatever the extension.
bool IsDeviceName(std::string_view dos_name, const TCodePage& page);

// The upper-case form DOS compares names (and paths) in, in the palmtop's code page.
std::string DosUpper(const TCodePage& page, const std::string& path);

// The names chosen in one remote directory, for the sources of one batch. Each source name
// gets the DOS name of DosNameOf unless that name is taken:
//  - by another source of the same batch;
//  - by a device: DOS keeps CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3 and CLOCK$
//    as device names whatever the extension, so "nul.txt" gets NUL~1.TXT;
//  - by an entry already in the directory of the other kind (a directory where a file
//    goes, or the reverse);
//  - with kTakenByOthers only: by an entry already there whose name is not the source's
//    own name apart from case (synchronisation and the mount, which pair each palmtop file
//    with one local name, must not take another file's name).
// A taken name gives way to the first free BASE~N.EXT (N from 1, the base shortened so
// that BASE~N fits 8 characters). Otherwise an existing entry of the chosen name and of
// the source's kind is the destination: the file replaces it (or, with -n, is skipped),
// a directory fills it. Names are given in the order asked for, so the same sources asked
// in the same order land on the same names every time. The next free N of each name is
// kept, so that many names of one 8.3 form cost about as much as distinct ones.
class DosNameMap {
 public:
  struct Existing {
    std::string name;  // as the directory listing gave it
    bool is_directory = false;
  };
  enum class ExistingEntries { kDestinations, kTakenByOthers };

  DosNameMap() = default;
  // existing: the directory's entries; names are chosen and compared in page.
  DosNameMap(const std::vector<Existing>& existing, TCodePage page,
             ExistingEntries rule = ExistingEntries::kDestinations);

  // The name for the local name source of the given kind; remembered, so that no later
  // source of this map gets it. Returns an empty string only when all of ~1 to ~999999
  // are taken.
  std::string Assign(std::string_view source, bool is_directory);

 private:
  // Whether dos may be given to a source of the kind; own_name: the source is dos apart
  // from case.
  bool Free(const std::string& dos, bool is_directory, bool own_name) const;

  TCodePage page_;
  ExistingEntries rule_ = ExistingEntries::kDestinations;
  std::unordered_map<std::string, bool> existing_;  // upper-case name -> is a directory
  std::unordered_set<std::string> assigned_;        // upper case
  std::unordered_map<std::string, unsigned> next_;  // upper-case plain name -> next N to try
};

}  // namespace filer
