/*
 * Checks the text of each link option and stores it in LinkOptions. The option table and kApply
 * run in parallel, so the index at which an option stands in the table picks the function that
 * handles its value. A function sets its field only after its checks have passed; otherwise it
 * returns a message and the field keeps its earlier value.
 */
#include "link_options.h"

#include <charconv>

#include "filer.h"

namespace cmdline {
namespace {

// The number must fill the whole text: "38400x", " 1" and "+1" all fail, as does one too large for
// long. *value may be set even on failure ("12x" leaves 12), so test the result first.
bool ParseInt(const std::string& text, long* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

std::string ApplyPort(const std::string& value, LinkOptions& o) {
  long n = 0;
  if (!ParseInt(value, &n) || n < 1 || n > 4)
    return "The port must be 1, 2, 3 or 4 (COM1 to COM4), not \"" + value + "\"";
  o.port = static_cast<int>(n);
  return {};
}

std::string ApplyDevice(const std::string& value, LinkOptions& o) {
  if (value.empty()) return "The device path is empty";
  o.device = value;
  return {};
}

std::string ApplyBaud(const std::string& value, LinkOptions& o) {
  long rate = 0;
  if (ParseInt(value, &rate)) {
    for (size_t i = 0; i < filer::BaudTable.size(); ++i) {
      // The index is stored, not the rate: 38400 is kept as 5.
      if (filer::BaudTable[i] == static_cast<unsigned long>(rate)) {
        o.baud_index = static_cast<uint16_t>(i);
        return {};
      }
    }
  }
  return "The baud rate must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, "
         "115200, not \"" +
         value + "\"";
}

std::string ApplyTrace(const std::string& value, LinkOptions& o) {
  if (value.empty()) return "The trace file name is empty";
  o.trace_file = value;
  return {};
}

std::string ApplyCodePage(const std::string& value, LinkOptions& o) {
  long page = 0;
  if (!ParseInt(value, &page) || !filer::TCodePage::Find(static_cast<int>(page)))
    return "The code page must be " + filer::TCodePage::NumbersText() + ", not \"" + value + "\"";
  o.code_page = static_cast<int>(page);
  return {};
}

// In the order of LinkOptionTable.
constexpr std::string (*kApply[])(const std::string&, LinkOptions&) = {
    ApplyPort, ApplyDevice, ApplyBaud, ApplyTrace, ApplyCodePage};

}  // namespace

// A new option needs its function at the same position in kApply.
const std::vector<Option>& LinkOptionTable() {
  static const std::vector<Option> table = {{"port", 0, true},
                                            {"device", 0, true},
                                            {"baud", 0, true},
                                            {"trace", 0, true},
                                            {"codepage", 0, true}};
  return table;
}

std::string ApplyLinkOption(size_t index, const std::string& value, LinkOptions& o) {
  // index is not checked here; it must lie within LinkOptionTable().
  return kApply[index](value, o);
}

}  // namespace cmdline
