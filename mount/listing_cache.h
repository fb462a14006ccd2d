// Directory listings of the palmtop, kept for a short while, so that `ls -l` of a
// directory costs one listing and not one request per entry. Every change the mount makes
// drops the listings it touches; a change made on the palmtop itself shows once the
// listing has aged out.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "file_object.h"

namespace mount {

// One directory as the mount shows it.
struct Listing {
  filer::TFileList entries;  // the entries shown, in the palmtop's order
  size_t not_shown = 0;      // entries left out (names that cannot be file names here)
};

class ListingCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ListingCache(Clock::duration lifetime) : lifetime_(lifetime) {}

  // The listing of dir (a DOS path ending in a backslash) when it is younger than the
  // lifetime; nullptr otherwise.
  const Listing* Find(const std::string& dir, Clock::time_point now) const;
  // Keeps listing as dir's, read at now, and returns the kept copy.
  const Listing& Store(const std::string& dir, Listing listing, Clock::time_point now);
  // Forgets dir's listing.
  void Drop(const std::string& dir);
  // Forgets dir's listing and those of every directory below it.
  void DropTree(const std::string& dir);

 private:
  struct Kept {
    Listing listing;
    Clock::time_point read_at;
  };
  Clock::duration lifetime_;
  std::map<std::string, Kept> kept_;
};

}  // namespace mount
