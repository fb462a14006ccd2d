// The order a list shows its rows in once a column header is clicked, one rule for both
// panes: the ".." row first, then directories, then files; within each group by the
// column chosen, ascending or descending; rows equal in that column keep their own order.
// Until a header is clicked the rows keep the order they came in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TRowGroup { kParent = 0, kDirectory = 1, kFile = 2 };

// The columns both panes share the places of.
enum TSortColumn { kSortByName = 0, kSortBySize = 1, kSortByDate = 2, kSortByAttributes = 3 };

// What a row is sorted by.
struct TRowKey {
  TRowGroup group = TRowGroup::kFile;
  std::string name;  // compared ignoring the case of the letters A-Z
  int64_t size = 0;
  int64_t date = 0;  // any count that grows with the date shown
  uint32_t attributes = 0;
};

// The column chosen and its direction; clicking a header chooses that column ascending, a
// second click on it reverses.
struct TSortState {
  int column = -1;  // none chosen: the rows' own order
  bool ascending = true;
  void Click(int clicked);
};

// Indexes into keys in the order the rows are shown.
std::vector<size_t> SortedOrder(const std::vector<TRowKey>& keys, const TSortState& sort);
