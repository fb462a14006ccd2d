// Names from the palmtop that Windows would open as a device or change are refused
// before any file is made (under wine, writing COM1.TXT wrote into COM1).
#include <gtest/gtest.h>

#include <string>

#include "local_name.h"

namespace {

struct NameCase {
  const char* name;
  const char* reason;  // a part of the reason given, or nullptr: the name is kept
};

TEST(ReservedNames, DevicesAndNamesWindowsWouldChangeAreRefused) {
  const NameCase cases[] = {
      {"COM1.TXT", "is a device name on Windows (COM1)"},
      {"com9", "is a device name on Windows (COM9)"},
      {"LPT1", "is a device name on Windows (LPT1)"},
      {"Con.tar.gz", "is a device name on Windows (CON)"},
      {"NUL .TXT", "is a device name on Windows (NUL)"},
      {"AUX", "(AUX)"},
      {"PRN.DOC", "(PRN)"},
      {"README.", "ends in a dot or a space"},
      {"README ", "ends in a dot or a space"},
      {"...", "ends in a dot or a space"},
      {"A:B", "holds ':'"},
      {"WHY?.TXT", "holds '?'"},
      {"COM10.TXT", nullptr},
      {"COM0", nullptr},
      {"CONFIG.SYS", nullptr},
      {"LPT.TXT", nullptr},
      {"NULL", nullptr},
      {".PROFILE", nullptr},
  };
  for (const auto& c : cases) {
    const auto why = filer::UnsafeLocalNameReason(c.name);
    if (!c.reason) {
      EXPECT_FALSE(why) << c.name << ": " << *why;
      continue;
    }
    ASSERT_TRUE(why) << c.name;
    EXPECT_NE(why->find(c.reason), std::string::npos) << c.name << ": " << *why;
    EXPECT_EQ(why->rfind(std::string("\"") + c.name + "\"", 0), 0u) << *why;
  }
}

}  // namespace
