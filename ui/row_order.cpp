/*
 * Sorts indexes rather than the keys, so that a caller can arrange its own rows by the result;
 * TSortState carries the column and direction from one click to the next.
 */
#include "row_order.h"

#include <algorithm>
#include <numeric>

namespace {

unsigned char Lower(char c) {
  // As unsigned values, bytes above 127 sort after the ASCII letters whether or not char is
  // signed.
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

bool Less(const TRowKey& a, const TRowKey& b, int column) {
  switch (column) {
    case kSortBySize:
      return a.size < b.size;
    case kSortByDate:
      return a.date < b.date;
    case kSortByAttributes:
      return a.attributes < b.attributes;
    default:
      return LessIgnoringCase(a.name, b.name);
  }
}

}  // namespace

void TSortState::Click(int clicked) {
  if (clicked == column) {
    ascending = !ascending;
  } else {
    column = clicked;
    ascending = true;
  }
}

std::vector<size_t> SortedOrder(const std::vector<TRowKey>& keys, const TSortState& sort) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (sort.column < 0) return order;
  std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
    const TRowKey& a = keys[i];
    const TRowKey& b = keys[j];
    if (a.group != b.group) return a.group < b.group;
    // Descending swaps the arguments instead of negating Less: a negated Less would be true both
    // ways for equal rows, which std::stable_sort does not allow.
    return sort.ascending ? Less(a, b, sort.column) : Less(b, a, sort.column);
  });
  return order;
}
