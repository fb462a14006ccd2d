// [Settings] CodePage: the code page the palmtop keeps its names in (437, 850, 852, 860,
// 863, 865 or 866), shared by the window, parlane-cli and parlane-mount so that all of them
// read the palmtop's names alike.
#pragma once

#include "ini_text.h"

namespace settings {

inline constexpr int kDefaultCodePageSetting = 437;

// The stored code page; 437 when the key is missing or names no page the program knows.
int ReadCodePageSetting(const TIniText& text);

// Writes CodePage=page. Raises as TIniText::WriteInteger does.
void WriteCodePageSetting(TIniText& text, int page);

}  // namespace settings
