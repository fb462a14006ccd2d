// The question of the delete and remove commands, asked for each chosen row of a list.
#pragma once

#include <QString>

#include "misc1.h"

// Walks the selected items asking "Really <verb>: NAME?" unless All was answered. Calls
// act for each confirmed item; false when the user cancelled.
template <typename Selected, typename Caption, typename Act>
bool ConfirmWalk(int count, const QString& verb, Selected selected, Caption caption, Act act) {
  bool confirm_all = false;
  for (int i = 0; i < count; ++i) {
    if (!selected(i)) continue;
    if (!confirm_all) {
      switch (ConfirmBox("Really " + verb + ": " + caption(i) + "?")) {
        case TConfirmAnswer::All:
          confirm_all = true;
          break;
        case TConfirmAnswer::Yes:
          break;
        case TConfirmAnswer::No:
          continue;
        case TConfirmAnswer::Cancel:
          return false;
      }
    }
    act(i);
  }
  return true;
}
