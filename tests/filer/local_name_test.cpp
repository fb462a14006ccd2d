// Names from the palmtop that would not stay inside the local directory they are copied
// into, and the reasons given for them.
#include "local_name.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalName, RefusesEveryNameThatLeavesTheDirectory) {
  // The NUL case needs an explicit length, as a plain literal would end at "a". Its reason shows
  // the NUL as '?', which keeps the message whole as a C string.
  const std::pair<std::string, const char*> cases[] = {
      {"", "it names no file"},
      {".", "\".\" is not a file name"},
      {"..", "\"..\" is not a file name"},
      {"a/b", "\"a/b\" holds a slash"},
      {"..\\up", "\"..\\up\" holds a backslash"},
      {std::string("a\0b", 3), "\"a?b\" holds a NUL byte"},
  };
  for (const auto& [name, why] : cases) {
    const auto reason = filer::UnsafeLocalNameReason(name);
    ASSERT_TRUE(reason.has_value()) << why;
    EXPECT_EQ(*reason, why);
  }
  // Dots are refused only as the exact names "." and "..", so "..." passes.
  for (const char* name : {"README.TXT", "...", "A B", "~1"})
    EXPECT_FALSE(filer::UnsafeLocalNameReason(name).has_value()) << name;
}

TEST(LocalName, ChecksEveryPartOfARelativePath) {
  // Only the given separator splits the path. "SUB\../../X" therefore has two parts, and the
  // second is refused for its slash. A leading or trailing separator leaves an empty part, which
  // names no file.
  const std::pair<std::string, const char*> refused[] = {
      {"SUB\\..\\..\\X", "\"..\" is not a file name"},
      {"SUB\\../../X", "\"../../X\" holds a slash"},
      {"\\X", "it names no file"},
      {"SUB\\", "it names no file"},
  };
  for (const auto& [relative, why] : refused) {
    const auto reason = filer::UnsafeRelativePathReason(relative, '\\');
    ASSERT_TRUE(reason.has_value()) << why;
    EXPECT_EQ(*reason, why);
  }
  EXPECT_FALSE(filer::UnsafeRelativePathReason("SUB\\DEEP\\A.TXT", '\\').has_value());
  EXPECT_FALSE(filer::UnsafeRelativePathReason("A.TXT", '\\').has_value());
}

}  // namespace
