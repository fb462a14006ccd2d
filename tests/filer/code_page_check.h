// One code-page table checked against a system's own conversion of that page, byte for
// byte both ways: glibc's iconv on Linux, Windows' code-page calls in the Windows build.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "code_page.h"

namespace test {

// from_page(byte) is the system's UTF-8 for one byte of the page (nothing when it refuses
// it); to_page(c, text) its bytes for one character c, text being c in UTF-8 (nothing when
// the page lacks it).
template <typename FromPage, typename ToPage>
void ExpectTableMatches(const filer::TCodePage& page, FromPage from_page, ToPage to_page) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::optional<std::string> expected = from_page(byte);
    ASSERT_TRUE(expected.has_value()) << "the system lacks byte " << b;
    const std::string text = page.ToUtf8(byte);
    EXPECT_EQ(text, *expected) << "byte " << b;
    EXPECT_EQ(page.ToDos(text), byte) << "byte " << b;
  }
  // The other way for every character of the Basic Multilingual Plane: the system and the
  // table take the same characters into the page, as the same bytes, and refuse the same.
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    filer::AppendUtf8(text, c);
    EXPECT_EQ(page.ToDos(text), to_page(c, text)) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

}  // namespace test
