#include "listing_cache.h"

namespace mount {

const Listing* ListingCache::Find(const std::string& dir, Clock::time_point now) const {
  const auto it = kept_.find(dir);
  if (it == kept_.end() || now - it->second.read_at >= lifetime_) return nullptr;
  return &it->second.listing;
}

const Listing& ListingCache::Store(const std::string& dir, Listing listing, Clock::time_point now) {
  Kept& kept = kept_[dir];
  kept.listing = std::move(listing);
  kept.read_at = now;
  return kept.listing;
}

void ListingCache::Drop(const std::string& dir) { kept_.erase(dir); }

void ListingCache::DropTree(const std::string& dir) {
  // Keys below dir start with dir itself and sort right after it.
  auto it = kept_.lower_bound(dir);
  while (it != kept_.end() && it->first.compare(0, dir.size(), dir) == 0) it = kept_.erase(it);
}

}  // namespace mount
