// The options of every program that talks to the palmtop over the link: which port, its
// device, the line speed and a trace of the traffic. Each program adds its own options
// after these in one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "long_options.h"

namespace cmdline {

struct LinkOptions {
  int port = 1;             // 1..4 stand for COM1..COM4
  std::string device;       // when set, the device opened for that port
  uint16_t baud_index = 5;  // into filer::BaudTable (5: 38400 bit/s)
  std::string trace_file;   // when set, the serial traffic is traced into it
  int code_page = 0;        // --codepage: the palmtop's code page; 0 when not given
};

// --port N, --device PATH, --baud RATE, --trace FILE, --codepage N, in this order.
const std::vector<Option>& LinkOptionTable();

// Stores the value of LinkOptionTable()[index] in o; returns what is wrong with the value,
// or an empty text.
std::string ApplyLinkOption(size_t index, const std::string& value, LinkOptions& o);

}  // namespace cmdline
