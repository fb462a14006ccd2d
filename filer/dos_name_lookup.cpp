#include "dos_name_lookup.h"

#include <vector>

#include "dos_name_map.h"
#include "filer.h"
#include "link_retry.h"

namespace filer {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kMostNumberDigits = 6;  // BASE~999999

// The entries of remote_dir matching pattern (a name or a DOS wildcard), without "." and "..".
void Search(TFiler& filer, const std::string& remote_dir, const std::string& pattern, int retries,
            std::vector<DosNameMap::Existing>* existing) {
  TFileList found;
  WithLinkRetries(filer, retries, [&] {
    found.clear();
    filer.ReadDirectory(remote_dir + pattern, found);
  });
  for (const auto& entry : found)
    if (entry.Name != "." && entry.Name != "..")
      existing->push_back({entry.Name, entry.Object.Attributes().Contains(TFileAttr::ftDirectory)});
}

// The number of digits after the '~' of a numbered name.
size_t NumberDigits(const std::string& name) {
  const size_t tilde = name.rfind('~');
  const size_t dot = name.find('.', tilde);
  return (dot == std::string::npos ? name.size() : dot) - tilde - 1;
}

}  // namespace

std::vector<DosNameMap::Existing> CandidateEntries(TFiler& filer, const std::string& remote_dir,
                                                   const std::string& local_name, bool is_directory,
                                                   int retries) {
  const std::string plain = DosNameOf(local_name, filer.CodePage);
  std::vector<DosNameMap::Existing> existing;
  Search(filer, remote_dir, plain, retries, &existing);
  std::string name = DosNameMap(existing, filer.CodePage).Assign(local_name, is_directory);

  // The plain name is taken: BASE~N with the base cut to make room for N. A search of
  // BASE~* (BASE cut for N of one width) covers every candidate of that width; a wider N
  // cuts the base further, so each width that the choice reaches is searched in turn.
  const size_t dot = plain.find('.');
  const std::string base = plain.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : plain.substr(dot);
  std::string searched;
  for (size_t digits = 1; digits <= kMostNumberDigits && !SameDosName(name, plain, filer.CodePage);
       ++digits) {
    const std::string pattern = FirstChars(base, kBaseLength - 1 - digits) + "~*" + ext;
    if (pattern != searched) {
      Search(filer, remote_dir, pattern, retries, &existing);
      searched = pattern;
      name = DosNameMap(existing, filer.CodePage).Assign(local_name, is_directory);
    }
    if (!name.empty() && NumberDigits(name) <= digits) break;
  }

  return existing;
}

ChosenDosName ChooseDosName(TFiler& filer, const std::string& remote_dir,
                            const std::string& local_name, bool is_directory, int retries) {
  const std::vector<DosNameMap::Existing> existing =
      CandidateEntries(filer, remote_dir, local_name, is_directory, retries);
  const std::string name = DosNameMap(existing, filer.CodePage).Assign(local_name, is_directory);
  ChosenDosName chosen{name, false};
  for (const auto& e : existing)
    if (SameDosName(e.name, name, filer.CodePage) && e.is_directory == is_directory)
      chosen.exists = true;
  return chosen;
}

}  // namespace filer
