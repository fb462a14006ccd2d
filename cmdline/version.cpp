/*
 * Joins a program's name and the project's version into one line.
 */
#include "version.h"

#include "parlane_version.h"

namespace cmdline {

std::string VersionText(const std::string& program) {
  return program + " " + kParlaneVersion + "\n";
}

}  // namespace cmdline
