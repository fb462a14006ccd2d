#include "fuse_ops.h"

#include "palmtop_fs.h"

namespace mount {
namespace {

PalmtopFs& Fs() { return *static_cast<PalmtopFs*>(fuse_get_context()->private_data); }

const uint64_t* HandleOf(const fuse_file_info* fi) { return fi ? &fi->fh : nullptr; }

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // One read at a time per open file, in the reader's own request: a read then waits for
  // a fetch on behalf of a process that can interrupt it, not of the kernel's read-ahead.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_ASYNC_READ);
  // A small read asks for no more than its page: the kernel's read-ahead would make it
  // wait for blocks the program did not ask for while a fetch brings them in. A large
  // read still asks for all it wants at once.
  connection->max_readahead = 4096;
  // An open file that is deleted goes at once: keeping it under a hidden name needs a
  // rename to a name DOS cannot hold.
  config->hard_remove = 1;
  // Inode numbers are the mount's own: every spelling of one palmtop entry is one file.
  config->use_ino = 1;
  config->readdir_ino = 1;
  PalmtopFs& fs = *static_cast<PalmtopFs*>(fuse_get_context()->private_data);
  // A send stops between blocks when the kernel interrupts its request, and so does a
  // fetch whose reader's wait was interrupted (a killed reader): that frees the link.
  fs.SetInterruptPoll([] { return fuse_interrupted() != 0; });
  return &fs;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  return Fs().GetAttr(path, st, HandleOf(fi));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  std::vector<DirEntry> entries;
  if (int result = Fs().ReadDir(path, &entries); result != 0) return result;
  const auto none = static_cast<fuse_fill_dir_flags>(0);
  fill(buffer, ".", nullptr, 0, none);
  fill(buffer, "..", nullptr, 0, none);
  for (const DirEntry& entry : entries) {
    if (fill(buffer, entry.name.c_str(), &entry.st, 0, none) != 0) break;
  }
  return 0;
}

int Open(const char* path, fuse_file_info* fi) { return Fs().Open(path, fi->flags, &fi->fh); }

int Create(const char* path, mode_t, fuse_file_info* fi) {
  return Fs().Create(path, fi->flags, &fi->fh);
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  return Fs().Read(fi->fh, buffer, size, offset);
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
  return Fs().Write(fi->fh, data, size, offset);
}

int Flush(const char*, fuse_file_info* fi) { return Fs().Flush(fi->fh); }
int Release(const char*, fuse_file_info* fi) { return Fs().Release(fi->fh); }
int Fsync(const char*, int, fuse_file_info* fi) { return Fs().Fsync(fi->fh); }

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  return Fs().Truncate(path, size, HandleOf(fi));
}

int Unlink(const char* path) { return Fs().Unlink(path); }
int MakeDir(const char* path, mode_t) { return Fs().MakeDir(path); }
int RemoveDir(const char* path) { return Fs().RemoveDir(path); }
int Rename(const char* from, const char* to, unsigned flags) {
  return Fs().Rename(from, to, flags);
}
int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
  return Fs().ChangeMode(path, mode);
}
int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return Fs().ChangeOwner(path, uid, gid);
}
int SetTimes(const char* path, const struct timespec times[2], fuse_file_info* fi) {
  return Fs().SetTimes(path, times, HandleOf(fi));
}

void Destroy(void* data) { static_cast<PalmtopFs*>(data)->Shutdown(); }

fuse_operations MakeOperations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.destroy = Destroy;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.flush = Flush;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.truncate = Truncate;
  ops.unlink = Unlink;
  ops.mkdir = MakeDir;
  ops.rmdir = RemoveDir;
  ops.rename = Rename;
  ops.chmod = ChangeMode;
  ops.chown = ChangeOwner;
  ops.utimens = SetTimes;
  return ops;
}

}  // namespace

const fuse_operations& PalmtopOperations() {
  static const fuse_operations ops = MakeOperations();
  return ops;
}

}  // namespace mount
