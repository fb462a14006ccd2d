// The PC's view of a palmtop that holds 8.3 names and two-second dates: for files and
// directories made or renamed through the mount, the name a program gave them (a long
// name, or a spelling of the short one) and the modification time set on them. A record
// stands for the palmtop entry it was written for: a file as long as the palmtop lists it
// with the size and DOS date recorded, a directory as long as its name is a directory.
// When the palmtop's entry changed, its own name and date are shown again.
//
// One overlay per device, kept in that device's state folder; every change is saved
// through a temporary file and a rename (state_folder.h), so a killed mount leaves the
// overlay whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_object.h"

namespace mount {

struct OverlayRecord {
  std::string name;           // as the program spelt it; empty when only a time is kept
  bool is_directory = false;  // of a directory
  int64_t size = 0;           // a file's palmtop entry: its size and packed DOS date
  uint32_t date_time = 0;
  std::optional<timespec> mtime;  // the modification time set on it

  bool operator==(const OverlayRecord& other) const;
};

class Overlay {
 public:
  // An overlay kept in file; empty when file is empty. A file that cannot be read or is
  // damaged is told on standard error and its records left out (it is replaced at the
  // next change).
  explicit Overlay(std::string file = {});

  // The record of the entry at dos_path (a full DOS path, any case) when it still stands
  // for entry; nullptr otherwise.
  const OverlayRecord* Find(const std::string& dos_path, const filer::TFileObject& entry) const;
  // The record of dos_path whatever the palmtop lists now; nullptr when there is none.
  const OverlayRecord* Recorded(const std::string& dos_path) const;
  void Set(const std::string& dos_path, OverlayRecord record);
  // Forgets dos_path's record and, for a directory, every record below it.
  void Erase(const std::string& dos_path);
  // Moves the record of from (if any) to to.
  void Move(const std::string& from, const std::string& to);

  // Saves the changes made since the last save (synced when durable). Raises
  // filer::EInOutError.
  void Save(bool durable = true);

  // The text of the overlay file and its reading, for the tests of the format.
  std::string Format() const;
  static std::map<std::string, OverlayRecord> Parse(const std::string& text, std::string* error);

 private:
  static std::string Key(const std::string& dos_path);

  std::string file_;
  std::map<std::string, OverlayRecord> records_;
  bool changed_ = false;
};

// True when record (of a file) stands for the palmtop entry entry.
bool RecordHolds(const OverlayRecord& record, const filer::TFileObject& entry);

}  // namespace mount
