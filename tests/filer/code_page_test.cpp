// The code-page tables against the system's iconv, byte for byte both ways, and DOS
// upper-casing and matching through a page.
#include "code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "code_page_check.h"
#include "local_name.h"

namespace {

// text converted by iconv from one encoding to another, or nothing when iconv refuses it.
std::optional<std::string> Iconv(const std::string& from, const std::string& to,
                                 const std::string& text) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in_at = in.data();
  size_t in_left = in.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  const size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// glibc knows every page as IBMnnn (and as CPnnn, the same table). Its tables agree with
// ours on every byte of 0x80 to 0xFF. Bytes below 0x20 and 0x7F, which DOS draws as little
// pictures on its screen, are control characters in glibc and here: a name holding one is
// refused or shown as '?', never taken as a picture.
TEST(CodePage, EveryTableMatchesIconvByteForByteBothWays) {
  for (const int number : filer::TCodePage::Numbers()) {
    const std::string name = "IBM" + std::to_string(number);
    SCOPED_TRACE(name);
    test::ExpectTableMatches(
        *filer::TCodePage::Find(number),
        [&](const std::string& byte) { return Iconv(name, "UTF-8", byte); },
        [&](char32_t, const std::string& text) { return Iconv("UTF-8", name, text); });
  }
}

TEST(CodePage, OnlyTheSevenPagesAreKnown) {
  EXPECT_EQ(filer::TCodePage::NumbersText(), "437, 850, 852, 860, 863, 865 or 866");
  EXPECT_EQ(filer::TCodePage().Number(), 437);
  for (const int number : {0, 1252, 437437, -437, 858})
    EXPECT_FALSE(filer::TCodePage::Find(number));
}

TEST(CodePage, TextThatIsNotUtf8OrThatThePageLacksHasNoDosBytes) {
  const filer::TCodePage cp437 = *filer::TCodePage::Find(437);
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"café.txt", ""},                                       // é is 0x82
      {"€.txt", "code page 437 has no \"€\""},                // € is in none of the pages
      {"voilÀ", "code page 437 has no \"À\""},                // 437 has à but not À
      {"caf\xE9", "it holds a byte that is not UTF-8"},       // Latin-1, not UTF-8
      {"\xC0\xAF", "it holds a byte that is not UTF-8"},      // an overlong '/' is no slash
      {"\xED\xA0\x80", "it holds a byte that is not UTF-8"},  // a surrogate
      {"x\xC3", "it holds a byte that is not UTF-8"},         // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437.WhyNotDos(c.text), c.why) << c.text;
    EXPECT_EQ(cp437.ToDos(c.text).has_value(), std::string(c.why).empty()) << c.text;
  }
  EXPECT_EQ(cp437.DosSize("CAFÉ.TXT"), 8u);
  EXPECT_EQ(cp437.ToDos("café.txt"), "caf\x82.txt");
  EXPECT_EQ(filer::TCodePage::Find(850)->ToDos("À"), "\xB7");
}

TEST(CodePage, DosUpperCasesAndMatchesThroughThePage) {
  const struct {
    int page;
    const char* name;
    const char* upper;
    const char* lower;  // the upper-case name as a listing shows it in lower case
  } cases[] = {
      {437, "café.txt", "CAFÉ.TXT", "café.txt"},  // é 0x82 -> É 0x90
      {850, "café.txt", "CAFÉ.TXT", "café.txt"},
      {437, "Müller", "MÜLLER", "müller"},
      {437, "niño", "NIÑO", "niño"},
      {437, "straße", "STRAßE", "straße"},  // ß has no upper case
      {437, "voilà", "VOILà", "voilà"},     // 437 has no À: à stays
      {850, "voilà", "VOILÀ", "voilà"},
      {437, "σ", "σ", "σ"},  // 437's sigma is a sign, not a letter
      {437, "Σ", "Σ", "Σ"},  // and so is its capital sigma
      {850, "ı", "ı", "ı"},  // the dotless i is not made ASCII's I
      {850, "I", "I", "i"},  // nor is ASCII's I lowered to it
      {852, "łódź", "ŁÓDŹ", "łódź"},
      {866, "файл", "ФАЙЛ", "файл"},
      {866, "ё", "Ё", "ё"},
  };
  for (const auto& c : cases) {
    const filer::TCodePage page = *filer::TCodePage::Find(c.page);
    EXPECT_EQ(page.Upper(std::string_view(c.name)), c.upper) << c.page << " " << c.name;
    EXPECT_TRUE(page.SameName(c.name, c.upper)) << c.page << " " << c.name;
    EXPECT_EQ(page.Lower(std::string_view(c.upper)), c.lower) << c.page << " " << c.upper;
  }
  // Lower-casing keeps every character of a page in the page, and the same name to DOS.
  for (const int number : filer::TCodePage::Numbers()) {
    const filer::TCodePage page = *filer::TCodePage::Find(number);
    for (int b = 0; b < 256; ++b) {
      const char32_t c = filer::CharOfByte(page.Table(), static_cast<uint8_t>(b));
      EXPECT_TRUE(page.Holds(page.Lower(c))) << number << " " << b;
      EXPECT_EQ(page.Upper(page.Lower(c)), page.Upper(c)) << number << " " << b;
    }
  }
  const filer::TCodePage cp850 = *filer::TCodePage::Find(850);
  EXPECT_EQ(filer::UpperByte(cp850.Table(), 0x82), 0x90);
  EXPECT_FALSE(cp850.SameName("voilà", "VOILA"));
  EXPECT_FALSE(cp850.SameName("ab", "abc"));
  EXPECT_FALSE(cp850.SameName("é", "è"));
  // Upper-casing keeps every byte in its page and is done once for all.
  for (const auto& table : filer::kCodePageTables)
    for (int b = 0; b < 256; ++b) {
      const uint8_t upper = filer::UpperByte(table, static_cast<uint8_t>(b));
      EXPECT_EQ(filer::UpperByte(table, upper), upper) << table.number << " " << b;
    }
}

TEST(CodePage, PrintableKeepsLettersAndHidesControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"CAFÉ.TXT", "CAFÉ.TXT"},  // a converted name stays as it is
      {"ÖL", "ÖL"},              // Ö's second byte, 0x96, is no C1 control
      {"TAB\t.TXT", "TAB?.TXT"},
      {"A\x7F", "A?"},
      {"\u009B2J", "?2J"},  // CSI
      {"caf\xE9", "caf?"},  // not UTF-8
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(filer::Printable(name), shown) << name;
}

}  // namespace
