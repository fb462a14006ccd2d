// What a palmtop entry looks like to a Linux program: its kind, its permission bits (the
// read-only attribute takes the write bits away) and its modification time (the DOS date
// and time of the listing, which the palmtop keeps in local time).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>

#include "file_object.h"

namespace mount {

// The permission bits shown for a directory, a file, and a read-only file.
inline constexpr mode_t kDirectoryMode = 0755;
inline constexpr mode_t kFileMode = 0644;
inline constexpr mode_t kReadOnlyFileMode = 0444;

// A DOS packed date (high half) and time (low half), read as local time. A date no clock
// shows (the palmtop leaves some empty) reads as 1 January 1980.
time_t DosToUnixTime(uint32_t date_time);

bool IsDirectory(const filer::TFileObject& entry);
bool IsReadOnly(const filer::TFileObject& entry);
// The permission bits shown for entry.
mode_t EntryMode(const filer::TFileObject& entry);

// A stat of entry, owned by uid and gid.
struct stat EntryStat(const filer::TFileObject& entry, uid_t uid, gid_t gid);
// A stat of a directory that no listing describes (the mount's top and the drives).
struct stat PlainDirectoryStat(time_t mtime, uid_t uid, gid_t gid);

}  // namespace mount
