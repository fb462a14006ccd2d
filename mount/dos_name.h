// Names as the mount hands them to the palmtop. A file system must not rename behind a
// program's back, so a name is created only when DOS keeps it exactly: what the core's
// DOS name rule makes of it is the name itself, apart from case in the palmtop's code page
// (DOS stores every name upper case and finds it in either case), and it is no device name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "code_page.h"

namespace mount {

// Why name cannot be created on the palmtop as it stands, or nothing when it can.
std::optional<std::string> DosNameProblem(std::string_view name, const filer::TCodePage& page);

}  // namespace mount
