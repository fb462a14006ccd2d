// Names as the mount hands them to the palmtop. A file system must not rename behind a
// program's back, so a name is created only when DOS holds it exactly: 8.3 form, no
// character DOS refuses or changes, no device name. ASCII lower case is the one change
// allowed, since DOS stores every name upper case and finds it in either case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mount {

// Why name cannot be created on the palmtop as it stands, or nothing when it can.
std::optional<std::string> DosNameProblem(std::string_view name);

// name with the ASCII letters a-z made upper case; other bytes stay as they are.
std::string DosUpperCase(std::string_view name);

// True when a and b are the same name to DOS (ASCII letters compared without case).
bool SameDosName(std::string_view a, std::string_view b);

}  // namespace mount
