/*
 * Builds the stat structures shown for palmtop entries and for directories without a listing. Both
 * start from BaseStat, which sets kind, owner and link count, and then add their times; files also
 * get a size.
 */
#include "entry_stat.h"

#include "dos_date.h"

namespace mount {
namespace {

struct stat BaseStat(mode_t mode, uid_t uid, gid_t gid) {
  struct stat st {};
  st.st_mode = mode;
  st.st_nlink = S_ISDIR(mode) ? 2 : 1;
  st.st_uid = uid;
  st.st_gid = gid;
  st.st_blksize = 2048;  // one block of the link
  return st;
}

}  // namespace

time_t DosToUnixTime(uint32_t date_time) {
  // A DOS date holds the day in bits 0 to 4, the month from bit 5 and the years since 1980 above
  // them, so this is month 1, day 1, year 0, at midnight.
  constexpr uint32_t kFirstOf1980 = (1u << 5 | 1u) << 16;
  return static_cast<time_t>(
      filer::DosDateTimeToUnix(date_time).value_or(*filer::DosDateTimeToUnix(kFirstOf1980)));
}

bool IsDirectory(const filer::TFileObject& entry) {
  return entry.Attributes().Contains(filer::TFileAttr::ftDirectory);
}

bool IsReadOnly(const filer::TFileObject& entry) {
  return entry.Attributes().Contains(filer::TFileAttr::ftReadOnly);
}

mode_t EntryMode(const filer::TFileObject& entry) {
  if (IsDirectory(entry)) return kDirectoryMode;
  return IsReadOnly(entry) ? kReadOnlyFileMode : kFileMode;
}

struct stat EntryStat(const filer::TFileObject& entry, uid_t uid, gid_t gid) {
  const bool directory = IsDirectory(entry);
  struct stat st = BaseStat((directory ? S_IFDIR : S_IFREG) | EntryMode(entry), uid, gid);
  if (!directory) {
    // The listing's size is unsigned on the wire.
    st.st_size = static_cast<off_t>(static_cast<uint32_t>(entry.Size()));
    // st_blocks counts units of 512 bytes whatever st_blksize says, rounded up: 513 bytes take 2.
    st.st_blocks = (st.st_size + 511) / 512;
  }
  st.st_mtime = st.st_ctime = st.st_atime = DosToUnixTime(entry.DateTime);
  return st;
}

struct stat PlainDirectoryStat(time_t mtime, uid_t uid, gid_t gid) {
  struct stat st = BaseStat(S_IFDIR | kDirectoryMode, uid, gid);
  st.st_mtime = st.st_ctime = st.st_atime = mtime;
  return st;
}

}  // namespace mount
