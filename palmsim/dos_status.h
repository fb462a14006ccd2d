// The status byte of the far end's replies: 0 for success, else the DOS error number of
// the failure. The client stores it but does not act on it; palmsim --help lists them.
#pragma once

#include <cstdint>

namespace palmsim {

enum DosStatus : uint8_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,  // function codes 8 and 14, which this far end does not carry out
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,   // a directory of the path is missing, or a name DOS refuses
  kDosAccessDenied = 5,   // read-only file, directory not empty, name already taken...
  kDosInvalidHandle = 6,  // block or close request without an open file
  kDosInvalidDrive = 15,  // drive not served, or no drive in the path
  kDosNoMoreFiles = 18,   // the search has nothing (more) to deliver
  kDosWriteFault = 29,    // the host refused (part of) a block, e.g. a full disk
  kDosReadFault = 30,
};

}  // namespace palmsim
