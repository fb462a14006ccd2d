// The local file of a running transfer. A file being received is written to a temporary
// file and only put in place once it has arrived whole, so a failed or stopped receive
// never destroys an earlier file; how it is put in place keeps what the user had (see
// receive_target.h). Reads and writes go through a buffer of 64 KiB, so a block of the
// link costs no system call of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "receive_target.h"

namespace filer {

class TransferFile {
 public:
  TransferFile() = default;
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;
  ~TransferFile() { Close(); }

  // Opens an existing regular file for reading. False when it cannot be opened.
  bool OpenForReading(const std::string& path);
  // The size of the file opened for reading.
  uint64_t SizeOfReadFile() const { return read_size_; }
  // Prepares to receive path: false when no file can be made there (a directory, an
  // earlier file that may not be written, a missing directory); raises EInOutError for a
  // destination that is not a regular file. Otherwise removes stale temporary files
  // where its own goes and creates it.
  bool CreateForReceiving(const std::string& path);

  // Reads up to size bytes; returns the count (0 at the end). Raises EInOutError.
  size_t Read(uint8_t* buffer, size_t size);
  // Writes all size bytes. Raises EInOutError (a full disk, a file-size limit).
  void Write(const uint8_t* data, size_t size);

  // Ends a receive: writes the temporary file out and puts it in place. Raises
  // EInOutError when that fails; the temporary file is then removed and the destination
  // untouched.
  void Commit();
  // Closes the file; a receive not committed is discarded (its temporary file removed).
  void Close();

  bool IsOpen() const { return fd_ >= 0; }

 private:
  void FlushBuffer();
  void Discard();
  void ReplaceByRename();
  void RewriteInPlace();

  int fd_ = -1;
  std::vector<uint8_t> buffer_;  // bytes written and not yet out, or read ahead
  size_t buffer_pos_ = 0;        // reading: the next byte to hand out
  uint64_t read_size_ = 0;
  uint64_t written_ = 0;   // receiving: bytes handed to Write
  std::string path_;       // the file read, or the destination as given
  std::string temp_path_;  // set while receiving
  ReceiveTarget target_;
};

}  // namespace filer
