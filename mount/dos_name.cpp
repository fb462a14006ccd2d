/*
 * Checks a name in two steps: it must survive the DOS name rule unchanged but for case, and its
 * base must not be a device.
 */
#include "dos_name.h"

#include <array>

#include "dos_name_map.h"

namespace mount {
namespace {

// Names DOS opens as devices whatever their extension.
constexpr std::array<std::string_view, 12> kDevices = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

}  // namespace

std::optional<std::string> DosNameProblem(std::string_view name, const filer::TCodePage& page) {
  const std::string kept = filer::DosNameOf(name, page);
  if (!filer::SameDosName(kept, name, page))
    return "DOS keeps it only as \"" + kept +
           "\" (8.3, and no blank or control character, none that code page " +
           std::to_string(page.Number()) + " lacks, nor any of \"*+,/:;<=>?[\\]|)";
  // Only the part before the first dot counts: COM1.TXT is refused as COM1, while COM10 matches no
  // device. Without a dot the whole name is compared.
  const std::string_view base = std::string_view(kept).substr(0, kept.find('.'));
  for (std::string_view device : kDevices) {
    if (base == device) return "it is the name of a DOS device";
  }
  return std::nullopt;
}

}  // namespace mount
