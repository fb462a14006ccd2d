// UTF-8, the core's text, to and from UTF-16, the text of the Win32 calls. Windows only.
#pragma once

#include <string>

namespace filer {

// Bytes that are not UTF-8 become U+FFFD, so a name never turns silently into another.
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace filer
