// The local file of a running transfer. A file being received is written under a hidden
// temporary name in its destination directory and only moved over the destination once
// it has arrived whole, so a failed or stopped receive never destroys an earlier file.
// Reads and writes go through a buffer of 64 KiB, so a block of the link costs no system
// call of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filer {

class TransferFile {
 public:
  TransferFile() = default;
  TransferFile(const TransferFile&) = delete;
  TransferFile& operator=(const TransferFile&) = delete;
  ~TransferFile() { Close(); }

  // Opens an existing file for reading. False when it cannot be opened.
  bool OpenForReading(const std::string& path);
  // Prepares to receive path: refuses (false) when path is a directory, an existing file
  // that may not be written, or in a directory where no file can be created; otherwise
  // creates the temporary file beside it.
  bool CreateForReceiving(const std::string& path);

  // Reads up to size bytes; returns the count (0 at the end). Raises EInOutError.
  size_t Read(uint8_t* buffer, size_t size);
  // Writes all size bytes. Raises EInOutError (a full disk, a file-size limit).
  void Write(const uint8_t* data, size_t size);

  // Ends a receive: closes the temporary file and moves it over the destination.
  // Raises EInOutError when the data cannot be written out or moved; the temporary file
  // is then removed and the destination untouched.
  void Commit();
  // Closes the file; a receive not committed is discarded (its temporary file removed).
  void Close();

  bool IsOpen() const { return fd_ >= 0; }

 private:
  void FlushBuffer();

  int fd_ = -1;
  std::vector<uint8_t> buffer_;  // bytes written and not yet out, or read ahead
  size_t buffer_pos_ = 0;        // reading: the next byte to hand out
  std::string path_;       // the file read, or the destination of a receive
  std::string temp_path_;  // set while receiving
};

}  // namespace filer
