/*
 * Maps a request's function code to file or directory work on the served drives and returns a
 * Reply whose data, where there is any, lies in data_. State lasts between calls to Handle: one
 * open descriptor with its direction, a read-ahead buffer and the list of found entries. FindNext
 * and ReadBlock move on through that state, so a retransmitted request must be answered without
 * coming here again, which Session sees to.
 */
#include "request_handler.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dos_status.h"

namespace palmsim {
namespace {

// Low byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void PutLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

RequestHandler::RequestHandler(const DosDrives* drives) : drives_(drives), ahead_(64 * 1024) {}

RequestHandler::~RequestHandler() { CloseFile(); }

void RequestHandler::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writing_ = false;
  // Dropping the read-ahead keeps bytes of the old file out of the next one's first block.
  ahead_pos_ = ahead_len_ = 0;
}

void RequestHandler::Reset() {
  CloseFile();
  found_.clear();
  next_found_ = 0;
}

Reply RequestHandler::Handle(const DecodedRequest& request) {
  Reply reply;
  reply.function = request.function;
  reply.count = request.count;
  reply.status = kDosOk;
  const std::string path(request.Name());
  int fd = -1;
  switch (request.function) {
    case filer::fnConnect:
    case filer::fnHangup:
      Reset();
      break;
    case filer::fnFindFirst:
      FindFirst(request, &reply);
      break;
    case filer::fnFindNext:
      FindNext(&reply);
      break;
    case filer::fnOpenRead:
      CloseFile();  // one file at a time: a new open ends the old transfer
      reply.status = drives_->OpenRead(path, &fd);
      fd_ = fd;
      break;
    case filer::fnAfterOpenRead:
      reply.status = (fd_ >= 0 && !writing_) ? kDosOk : kDosInvalidHandle;
      break;
    case filer::fnReadBlock:
      ReadBlock(request.size, &reply);
      break;
    case filer::fnOpenWrite:
      CloseFile();
      reply.status = drives_->CreateFile(path, &fd);
      fd_ = fd;
      writing_ = fd_ >= 0;
      break;
    case filer::fnWriteBlock:
      WriteBlock(request, &reply);
      break;
    case filer::fnCloseFile:
      // Taken before CloseFile, which sets fd_ to -1.
      reply.status = fd_ >= 0 ? kDosOk : kDosInvalidHandle;
      CloseFile();
      break;
    case filer::fnDelete:
      reply.status = drives_->Delete(path);
      break;
    case filer::fnMakeDir:
      reply.status = drives_->MakeDir(path);
      break;
    default:
      reply.status = kDosInvalidFunction;
      break;  // 8 and 14: answered, not carried out
  }
  return reply;
}

void RequestHandler::FindFirst(const DecodedRequest& request, Reply* reply) {
  next_found_ = 0;
  reply->status = drives_->Find(request.Name(), &found_);
}

void RequestHandler::FindNext(Reply* reply) {
  // Asking again past the end, or with no search begun, gives this same answer.
  if (next_found_ >= found_.size()) {
    reply->status = kDosNoMoreFiles;
    reply->flag = 0;
    reply->size = 0;
    return;
  }
  const DosEntry& entry = found_[next_found_++];
  uint8_t* record = data_.data();
  std::memset(record, 0, filer::kEntryRecordSize);
  record[filer::kEntryAttrAt] = entry.attr;
  PutLe32(record + filer::kEntryDateTimeAt, entry.date_time);
  PutLe32(record + filer::kEntrySizeAt, entry.size);
  // The name keeps at least one zero byte after it.
  std::memcpy(record + filer::kEntryNameAt, entry.name.data(),
              std::min<size_t>(entry.name.size(), filer::kEntryNameWidth - 1));
  reply->size = filer::kEntryRecordSize;
  reply->data = record;
  reply->flag = 1;
}

void RequestHandler::ReadBlock(uint16_t wanted, Reply* reply) {
  reply->data = data_.data();
  reply->size = 0;
  if (fd_ < 0 || writing_) {
    reply->status = kDosInvalidHandle;
    return;
  }
  // The size word can ask for up to 65535 bytes, but data_ holds kMaxRequestData, so a larger wish
  // gets a shorter block.
  const size_t want = std::min<size_t>(wanted, data_.size());
  size_t got = 0;
  while (got < want) {
    if (ahead_pos_ == ahead_len_) {
      const ssize_t n = ::read(fd_, ahead_.data(), ahead_.size());
      // End of file is not an error: the status stays kDosOk and the block is short or empty.
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        reply->status = kDosReadFault;
        break;
      }
      ahead_pos_ = 0;
      ahead_len_ = static_cast<size_t>(n);
    }
    // A block may straddle two host reads: with 512 wanted and 200 left in ahead_, the first pass
    // takes 200 and, after a full refill, the second takes 312.
    const size_t take = std::min(want - got, ahead_len_ - ahead_pos_);
    std::memcpy(data_.data() + got, ahead_.data() + ahead_pos_, take);
    ahead_pos_ += take;
    got += take;
  }
  reply->size = static_cast<uint16_t>(got);
}

void RequestHandler::WriteBlock(const DecodedRequest& request, Reply* reply) {
  reply->size = 0;
  if (fd_ < 0 || !writing_) {
    reply->status = kDosInvalidHandle;
    return;
  }
  const auto data = request.Data();
  size_t done = 0;
  // A host write may take only part of the data, so the loop carries on from done; an interrupted
  // call is tried again. An empty block makes no write and keeps the status kDosOk.
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reply->status = kDosWriteFault;  // e.g. a full disk: the size tells what was kept
      break;
    }
    done += static_cast<size_t>(n);
  }
  reply->size = static_cast<uint16_t>(done);
}

}  // namespace palmsim
