// Remote names as text and back: every byte survives the round trip, and typed text
// outside Latin-1 becomes '?'.
#include "latin1.h"

#include <gtest/gtest.h>

namespace {

TEST(Latin1, EveryByteComesBackAsItWent) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const std::string text = filer::Latin1ToUtf8(bytes);
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(filer::Latin1ToUtf8("C:\\\xC9T\xC9.TXT"), "C:\\\u00C9T\u00C9.TXT");
  EXPECT_EQ(filer::Utf8ToLatin1(text), bytes);
}

TEST(Latin1, TextOutsideLatin1BecomesQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\u00E9", "caf\xE9"},
      {"\u20AC5", "?5"},          // beyond Latin-1, one UTF-16 unit
      {"a\U0001F600b", "a??b"},   // beyond the BMP, two units
      {"\xFF", "?"},              // not UTF-8 at all
      {"x\xC3", "x?"},            // cut short
      {"\xC0\xAF", "??"},         // an overlong '/' is not a slash
      {"\xED\xA0\x80", "???"},    // a surrogate
      {"\xC3\xA9\x80", "\xE9?"},  // a stray continuation byte
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(filer::Utf8ToLatin1(text), bytes) << text;
}

}  // namespace
