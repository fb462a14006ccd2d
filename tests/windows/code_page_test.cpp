// The code-page tables against Windows' own conversion of each page by its number
// (MultiByteToWideChar and WideCharToMultiByte), byte for byte both ways: the Windows build
// has no iconv, and its users' names go through these tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "code_page_check.h"

namespace {

// UTF-16 text as UTF-8, through Windows.
std::string Utf8Of(const std::wstring& wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// One byte of code page number as UTF-8, or nothing when Windows refuses it.
std::optional<std::string> FromPage(int number, char byte) {
  wchar_t wide[4];
  const int n =
      ::MultiByteToWideChar(static_cast<UINT>(number), MB_ERR_INVALID_CHARS, &byte, 1, wide, 4);
  if (n <= 0) return std::nullopt;
  return Utf8Of(std::wstring(wide, static_cast<size_t>(n)));
}

// One UTF-16 character in code page number, or nothing when the page lacks it (no
// best-fit stand-in, no default character).
std::optional<std::string> ToPage(int number, wchar_t c) {
  char out[8];
  BOOL used_default = FALSE;
  const int n = ::WideCharToMultiByte(static_cast<UINT>(number), WC_NO_BEST_FIT_CHARS, &c, 1, out,
                                      sizeof out, nullptr, &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  return std::string(out, static_cast<size_t>(n));
}

TEST(CodePage, EveryTableMatchesWindowsByteForByteBothWays) {
  for (const int number : filer::TCodePage::Numbers()) {
    SCOPED_TRACE("code page " + std::to_string(number));
    ASSERT_TRUE(::IsValidCodePage(static_cast<UINT>(number)));
    test::ExpectTableMatches(
        *filer::TCodePage::Find(number),
        [&](const std::string& byte) { return FromPage(number, byte[0]); },
        [&](char32_t c, const std::string&) { return ToPage(number, static_cast<wchar_t>(c)); });
  }
}

}  // namespace
