// File transfer of TFiler: receiving a remote file and sending a local one, stop-and-wait
// in blocks of 2048 bytes, with a progress call and an abort poll after every block.
#include <cstring>
#include <exception>
#include <future>

#include "dos_date.h"
#include "filer.h"
#include "stop_request.h"

namespace filer {
namespace {
constexpr uint16_t kBlock = 2048;
}

std::string DescribeTransferResult(OperationResult code, TransferDirection direction) {
  switch (code) {
    case OperationResult::kReceived:
      return "the whole file was received";
    case OperationResult::kSent:
      return "the whole file was sent";
    case OperationResult::kAborted:
      return "the transfer was stopped";
    case OperationResult::kOpenFailed:
      return "the palmtop did not open the remote file";
    case OperationResult::kLocalCreate:
      return "the local file cannot be created";
    case OperationResult::kLocalOpen:
      return "the local file cannot be opened";
    case OperationResult::kWriteFailed:
      return "the palmtop did not take a block";
    case OperationResult::kBlockFailed:
      return direction == TransferDirection::kSend
                 ? "the palmtop did not confirm the end of the file"
                 : "a block was not answered properly";
    case OperationResult::kWrongSize:
      return "the file did not arrive at its listed size";
    case OperationResult::kLocalKept:
      return "the local file was kept as it is";
    case OperationResult::kLocalTooLarge:
      return "the local file is larger than the palmtop can hold (" +
             std::to_string(kLargestRemoteFileSize) + " bytes)";
    default:
      return "result " + std::to_string(ResultNumber(code));
  }
}

OperationResult TFiler::GetFile(const RemotePath& remote_name, const LocalPath& local_name,
                                std::optional<uint32_t> expected_size) {
  // The destination is settled before any request: one that cannot take the file costs
  // the palmtop nothing and leaves no remote file open.
  CloseTransferFile();
  if (!TransferFileHandle.CreateForReceiving(local_name.str()))
    return OperationResult::kLocalCreate;
  TransferOpen = true;

  // Received data goes to a temporary file that is put in place only once the whole file
  // is in; any other end removes it, so an earlier file of that name survives.
  try {
    const OperationResult read = ReadBlocks(
        remote_name, expected_size,
        [this](const uint8_t* data, size_t size) { TransferFileHandle.Write(data, size); });
    if (read != OperationResult::kReceived) {
      CloseTransferFile();
      return read;
    }
    if (OnBeforeReplace && !OnBeforeReplace()) {
      CloseTransferFile();
      GetPacket(fnCloseFile, 0, packet_.Data.data());
      return OperationResult::kLocalKept;
    }
    TransferOpen = false;
    // The palmtop keeps its copy whatever happens here, so its close goes out while the
    // local copy is written out and put in place (fsync, rename). The file is received
    // only once that is done, and a failed commit fails it; a failed close waits for the
    // commit (the future's end) before it goes on up.
    auto commit = std::async(std::launch::async, [this] { TransferFileHandle.Commit(); });
    GetPacket(fnCloseFile, 0, packet_.Data.data());
    commit.get();
  } catch (...) {
    CloseTransferFile();
    throw;
  }
  return OperationResult::kReceived;
}

OperationResult TFiler::ReceiveBlocks(const RemotePath& remote_name,
                                      std::optional<uint32_t> expected_size,
                                      const std::function<void(const uint8_t*, size_t)>& take) {
  const OperationResult read = ReadBlocks(remote_name, expected_size, take);
  if (read != OperationResult::kReceived) return read;
  GetPacket(fnCloseFile, 0, packet_.Data.data());
  return OperationResult::kReceived;
}

OperationResult TFiler::ReadBlocks(const RemotePath& remote_name,
                                   std::optional<uint32_t> expected_size,
                                   const std::function<void(const uint8_t*, size_t)>& take) {
  bool opened = false;
  try {
    if (PathRequest(fnOpenRead, remote_name.str()) != PacketResult::kSuccess)
      return OperationResult::kOpenFailed;
    opened = true;
    GetPacket(fnAfterOpenRead, 0, packet_.Data.data());
    const uint64_t most = expected_size ? *expected_size : kLargestRemoteFileSize;
    packet_.Size = kBlock;
    uint64_t done = 0;
    while (packet_.Size == kBlock) {
      if (GetPacket(fnReadBlock, kBlock, packet_.Data.data()) != PacketResult::kSuccess ||
          packet_.Size > kBlock)
        return OperationResult::kBlockFailed;
      done += packet_.Size;
      if (OnProgress) OnProgress(-1, 0, static_cast<int64_t>(done));
      // More than the file can hold: a far end that does not stop would fill the disk.
      if (done > most) break;
      if (OnCheckAbort && OnCheckAbort()) {
        CloseEndedReceive();
        return OperationResult::kAborted;
      }
      take(packet_.Data.data(), packet_.Size);
    }
    if (done > most || (expected_size && done != *expected_size)) {
      GetPacket(fnCloseFile, 0, packet_.Data.data());
      return OperationResult::kWrongSize;
    }
  } catch (const EStopped&) {
    CloseAfterStop();
    throw;
  } catch (const EInOutError&) {
    // The local side could not take a block (a full disk): the link itself is fine.
    if (opened) CloseEndedReceive();
    throw;
  }
  return OperationResult::kReceived;
}

void TFiler::CloseEndedReceive() {
  // Each receive that ends early would otherwise hold one of the palmtop's few file
  // handles. Best effort: the receive's own ending is what is reported; a link that did
  // not answer the close is down, so the next request connects afresh.
  try {
    GetPacket(fnCloseFile, 0, packet_.Data.data());
  } catch (const std::exception&) {
    MarkLinkDown();
  }
}

bool TFiler::CloseAfterStop() {
  // A stop request ended a wait, maybe in the middle of an exchange (a block on a slow
  // line). The palmtop's file is still closed when the link answers within the stop's
  // grace once more. The palmtop may first send the rest of the stopped request's reply,
  // or all of it: that reply is read past, so that the link is in step after the close.
  // Where the rest of that reply cannot arrive within the grace (most of a block on a
  // slow line: 2 s at 9600 bit/s), waiting for it would only hold the stop up: the link is
  // marked down at once, and the next request connects afresh.
  if (!StoppedReplyEndsInGrace()) {
    MarkLinkDown();
    return false;
  }
  RenewStopGrace();
  try {
    const uint8_t count = static_cast<uint8_t>(packet_.Count);
    const PacketResult result = GetPacket(fnCloseFile, 0, packet_.Data.data());
    if (result == PacketResult::kWrongFunction || result == PacketResult::kWrongCount) {
      const PacketResult next = ReceivePacket();
      if (next != PacketResult::kReceived || packet_.Function != fnCloseFile ||
          packet_.Count != count) {
        MarkLinkDown();
        return false;
      }
      packet_.Count = static_cast<uint8_t>(count + 1);
    }
    return true;
  } catch (const std::exception&) {
    // No answer in time (or none that makes sense): the next request connects afresh.
    MarkLinkDown();
    return false;
  }
}

OperationResult TFiler::GetListedFile(const RemotePath& remote_name, const LocalPath& local_name,
                                      const TFileObject& listed) {
  const OperationResult result = GetFile(remote_name, local_name, listed.Size());
  // A file whose date cannot be set is still whole.
  if (result == OperationResult::kReceived)
    SetModificationTime(local_name.str().c_str(), listed.DateTime);
  return result;
}

OperationResult TFiler::PutFile(const LocalPath& local_name, const RemotePath& remote_dir) {
  return PutFileAs(local_name, RemotePath(remote_dir.str() + local_name.str()));
}

OperationResult TFiler::PutFileAs(const LocalPath& local_path, const RemotePath& remote_path) {
  // The local file is opened before the remote one: opening the remote file for writing
  // empties an existing file of that name, which must not happen for a local file that
  // cannot be read or cannot be listed there.
  CloseTransferFile();
  if (!TransferFileHandle.OpenForReading(local_path.str())) return OperationResult::kLocalOpen;
  TransferOpen = true;
  if (TransferFileHandle.SizeOfReadFile() > kLargestRemoteFileSize) {
    CloseTransferFile();
    return OperationResult::kLocalTooLarge;
  }
  try {
    if (PathRequest(fnOpenWrite, remote_path.str()) != PacketResult::kSuccess) {
      CloseTransferFile();
      return OperationResult::kOpenFailed;
    }

    packet_.Size = kBlock;
    uint64_t done = 0;
    while (packet_.Size == kBlock) {
      size_t n = TransferFileHandle.Read(packet_.Data.data(), kBlock);
      if (n == 0) break;
      // The reply's size word tells how much of the block the palmtop kept: a full block
      // 2048, the last one its own length. Less than was sent (a full disk) is a failed
      // block, not the end of the file.
      if (GetPacket(fnWriteBlock, static_cast<uint16_t>(n), packet_.Data.data()) !=
              PacketResult::kSuccess ||
          packet_.Size < n) {
        CloseTransferFile();
        return OperationResult::kWriteFailed;
      }
      done += n;
      if (OnProgress) OnProgress(-1, 0, static_cast<int64_t>(done));
      if (OnCheckAbort && OnCheckAbort()) {
        CloseTransferFile();
        return OperationResult::kAborted;
      }
    }
    CloseTransferFile();
    return GetPacket(fnCloseFile, 0, packet_.Data.data()) == PacketResult::kSuccess
               ? OperationResult::kSent
               : OperationResult::kBlockFailed;
  } catch (const EStopped&) {
    // The palmtop's file is open and maybe cut short: it is closed where the link still
    // answers, and what the caller knows of it before the put decides its clean-up.
    CloseTransferFile();
    CloseAfterStop();
    throw;
  }
}

bool TFiler::LeavesPartialRemoteFile(OperationResult put_result) {
  return put_result == OperationResult::kAborted || put_result == OperationResult::kWriteFailed ||
         put_result == OperationResult::kBlockFailed;
}

bool TFiler::DiscardPartialRemoteFile(const std::string& remote_path) {
  // The close's reply is not needed: a palmtop that has no file open answers it as well.
  GetPacket(fnCloseFile, 0, nullptr);
  return DeleteEntry(remote_path);
}

}  // namespace filer
