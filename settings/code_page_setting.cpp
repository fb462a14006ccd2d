/*
 * The page is checked on reading, not on writing, so a stored number without a table reads back as
 * the default.
 */
#include "code_page_setting.h"

#include "code_page_tables.h"

namespace settings {

int ReadCodePageSetting(const TIniText& text) {
  const int page = text.ReadInteger("Settings", "CodePage", kDefaultCodePageSetting);
  return filer::FindCodePageTable(page) ? page : kDefaultCodePageSetting;
}

void WriteCodePageSetting(TIniText& text, int page) {
  text.WriteInteger("Settings", "CodePage", page);
}

}  // namespace settings
