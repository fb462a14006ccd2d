// What each program prints for --version: its name and the project's version.
#pragma once

#include <string>

namespace cmdline {

// "NAME VERSION\n", for instance "parlane-cli 1.2\n".
std::string VersionText(const std::string& program);

}  // namespace cmdline
