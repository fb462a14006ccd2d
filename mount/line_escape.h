// The escape the mount's own state files use, so that a name or path of any bytes a
// Linux program can give fits in one line of tab-separated fields.
#pragma once

#include <string>

namespace mount {

// Tabs, line ends, '%' and the other control bytes written as %XX.
std::string EscapeField(const std::string& text);

// The text EscapeField gave; false when text holds a '%' not followed by two hex digits.
bool UnescapeField(const std::string& text, std::string* out);

}  // namespace mount
