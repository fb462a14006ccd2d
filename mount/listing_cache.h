// Directory listings of the palmtop, kept for a while, so that `ls -l` of a directory
// costs one listing and not one request per entry. Every change the mount makes updates
// or drops the listings it touches; a change made on the palmtop itself shows once the
// listing has aged out.
//
// A listing counts its age from the moment it ended, and lives the longer the more it
// cost: the base lifetime plus ten times the time its listing took, so that a directory
// whose listing takes longer than the base lifetime is not listed again for every entry
// read from it. Time the link spends on the mount's requests ages a listing by a tenth
// only: while the palmtop's file server is answering the mount, its files are seldom
// changed by hand, and a tenth still bounds how long such a change stays unseen.
// A lifetime of zero keeps nothing.
#pragma once

#include <chrono>
#include <map>
#include <memory>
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

  // When a listing was read: when it ended, what it cost, and how much time the link had
  // spent on transfers when it ended.
  struct Reading {
    Clock::time_point ended;
    Clock::duration cost{};
    Clock::duration busy{};
  };

  // The listing of dir (a DOS path ending in a backslash) when it is still young at now,
  // with busy the link's transfer time so far; nullptr otherwise.
  std::shared_ptr<const Listing> Find(const std::string& dir, Clock::time_point now,
                                      Clock::duration busy = Clock::duration::zero()) const;
  // Keeps listing as dir's and returns the kept copy.
  std::shared_ptr<const Listing> Store(const std::string& dir, Listing listing, Reading reading);
  // Replaces dir's kept listing by listing, as young as the one it replaces; nothing when
  // dir has none.
  void Update(const std::string& dir, Listing listing);
  // Forgets dir's listing.
  void Drop(const std::string& dir);
  // Forgets dir's listing and those of every directory below it.
  void DropTree(const std::string& dir);

 private:
  struct Kept {
    std::shared_ptr<const Listing> listing;
    Reading reading;
  };
  Clock::duration lifetime_;
  std::map<std::string, Kept> kept_;
};

}  // namespace mount
