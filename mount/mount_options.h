// The command line of parlane-mount:
//   parlane-mount [--port N | --device PATH] [--baud RATE] [--trace FILE] [-f] [-o OPT]
//                 [--cache-size SIZE] [--names lower|upper] MOUNTPOINT
//   parlane-mount --pending
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link_options.h"

namespace mount {

// The link options (port, device, speed, trace) and the mount's own.
struct MountOptions : cmdline::LinkOptions {
  bool foreground = false;                // -f: stay in the foreground
  std::vector<std::string> fuse_options;  // -o OPT, handed to FUSE as they stand
  std::string mountpoint;
  int64_t cache_size = 256LL << 20;  // --cache-size: bytes of clean copies kept
  bool upper_names = false;          // --names upper: the palmtop's names as it lists them
  bool pending = false;              // --pending: list the edits not sent yet, nothing else
  bool help = false;
  bool version = false;  // --version: print the name and version, nothing else
};

struct ParsedMountLine {
  MountOptions options;
  std::string error;  // empty when the line is well formed; otherwise what is wrong
};

// Parses the arguments that follow the program name.
ParsedMountLine ParseMountLine(const std::vector<std::string>& args);

std::string MountUsage();

}  // namespace mount
