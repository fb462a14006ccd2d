/*
 * Keeps one immutable listing per directory, beside the timing that decides its age. Expiry is
 * judged only at lookup, so an aged entry stays in the map until stored over or dropped.
 */
#include "listing_cache.h"

namespace mount {

std::shared_ptr<const Listing> ListingCache::Find(const std::string& dir, Clock::time_point now,
                                                  Clock::duration busy) const {
  const auto it = kept_.find(dir);
  if (it == kept_.end() || lifetime_ == Clock::duration::zero()) return nullptr;
  const Reading& read = it->second.reading;
  const Clock::duration busy_since = busy - read.busy;
  // Busy link time counts a tenth: 10 s elapsed with 8 s of it busy gives 10 - 8 + 0.8 = 2.8 s.
  const Clock::duration age = (now - read.ended) - busy_since + busy_since / 10;
  if (age >= lifetime_ + 10 * read.cost) return nullptr;
  return it->second.listing;
}

std::shared_ptr<const Listing> ListingCache::Store(const std::string& dir, Listing listing,
                                                   Reading reading) {
  Kept& kept = kept_[dir];
  kept.listing = std::make_shared<const Listing>(std::move(listing));
  kept.reading = reading;
  return kept.listing;
}

void ListingCache::Update(const std::string& dir, Listing listing) {
  const auto it = kept_.find(dir);
  if (it != kept_.end()) it->second.listing = std::make_shared<const Listing>(std::move(listing));
}

void ListingCache::Drop(const std::string& dir) { kept_.erase(dir); }

// The backslash that ends dir keeps siblings out: "C:\A\" does not match "C:\AB\".
void ListingCache::DropTree(const std::string& dir) {
  // Keys below dir start with dir itself and sort right after it.
  auto it = kept_.lower_bound(dir);
  while (it != kept_.end() && it->first.compare(0, dir.size(), dir) == 0) it = kept_.erase(it);
}

}  // namespace mount
