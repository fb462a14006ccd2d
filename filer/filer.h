// TFiler: the client of the palmtop link, and the chief header of the filer library.
//
// Error model. Ordinary outcomes of the protocol are small integer result codes (listed
// with each operation). Failures of the link are exceptions: EFilerException for port
// failures and broken frames, ETimeoutException when the far end stays silent (after the
// three attempts of a transaction), EInOutError for the local file system. Every wait on
// the line is bounded by the per-byte time-out (link_timeout.h, 1500 ms), so a silent far
// end costs three time-outs per transaction before it raises.
//
// One thread only; the transfer callbacks run inside GetFile and PutFile and must not
// call back into the TFiler.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "code_page.h"
#include "deadline.h"
#include "exceptions.h"
#include "file_object.h"
#include "frame.h"
#include "line.h"
#include "path_types.h"
#include "platform_paths.h"
#include "trace.h"
#include "transfer_direction.h"
#include "transfer_file.h"

namespace filer {

// Line speeds by baud index.
inline constexpr std::array<uint32_t, 8> BaudTable = {1200,  2400,  4800,  9600,
                                                      19200, 38400, 57600, 115200};

// Packet-layer result codes. The numbers are those of the trace and of the messages
// that name a result.
enum class PacketResult {
  kReceived = 1,       // a complete reply with a correct CRC
  kNoMoreEntries = 2,  // as kReceived or kSuccess, for an entry reply carrying the end flag
  kWrongFunction = 4,  // the reply answers another request
  kWrongCount = 5,     // the reply carries another frame count
  kSuccess = 6,
  kTooLarge = 7,     // nothing was sent
  kBadFunction = 8,  // a function code outside the table
  kSent = 9,
  kMalformed = 10,
  kBadCrc = 11,
};

// Results of the directory search and the transfers (numbered as the messages name them).
enum class OperationResult {
  kNoMoreEntries = 2,   // FindNext: the search has nothing more
  kBlockFailed = 3,     // GetFile: a block request failed; PutFile: the closing request did
  kLocalCreate = 12,    // GetFile: the local file cannot be created
  kOpenFailed = 13,     // the opening request failed
  kReceived = 15,       // GetFile: success
  kLocalOpen = 16,      // PutFile: the local file cannot be opened
  kWriteFailed = 17,    // PutFile: a block request failed
  kSent = 18,           // PutFile: success
  kEntryFound = 19,     // FindNext delivered an entry
  kAborted = 20,        // OnCheckAbort answered true
  kWrongSize = 21,      // GetFile: more or fewer bytes arrived than expected
  kLocalTooLarge = 22,  // PutFile: the local file is larger than the palmtop can list
  kLocalKept = 23,      // GetFile: OnBeforeReplace kept the local file
};

// The number of a result code, as the trace and the messages show it.
constexpr int ResultNumber(PacketResult code) { return static_cast<int>(code); }
constexpr int ResultNumber(OperationResult code) { return static_cast<int>(code); }

// The fields of the last reply (and the frame count of the next request).
struct PacketState {
  uint16_t Count = 0;
  uint16_t Function = 0;
  uint16_t Status = 0;
  uint16_t Size = 0;
  uint16_t Crc = 0;
  std::array<uint8_t, kDataRoom> Data{};
};

// The devices of COM1..COM4 where nothing else is said: the machine's first serial ports.
// (/dev/ttyS0.. on POSIX, COM1.. on Windows).
inline const std::array<std::string, 4> kDefaultPortDevices = DefaultPortDevices();

// A plain-words description of a result code of GetFile (kReceive) or PutFile (kSend).
std::string DescribeTransferResult(OperationResult code, TransferDirection direction);

class TFiler {
 public:
  // Opens the line for a port number (1 = COM1). Tests put an in-memory line here.
  using LineOpener = std::function<std::unique_ptr<Line>(int port_number)>;

  // COM1 at 38400 bit/s; no port is opened.
  TFiler();
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  // Says goodbye to a live link, then closes the port and any transfer file, also when
  // the goodbye fails (that failure is swallowed: a destructor cannot report it).
  ~TFiler();
  // As the destructor, but raises the goodbye's failure after closing everything.
  void Shutdown();

  // ---- Port settings and the link (connection) ----

  // Ends a live link, closes the port, stores port index + 1 and the speed of the baud
  // index, then opens the port. Raises EFilerException for an index outside 0-3 or 0-7
  // (nothing changed), and as Hangup and OpenPort do.
  void SetPortParams(uint16_t port_index, uint16_t baud_index);
  // Opens the port when needed and performs the connect transaction. The link is up only
  // when the palmtop answered the request itself; any other answer raises EFilerException
  // naming the result ("The palmtop did not answer the connect request properly (result
  // 10)") and leaves the link down, as a silent far end (ETimeoutException) does.
  void Connect(int32_t port_number);
  // Sends the hang-up request when connected. Closes a transfer file in any case.
  void Hangup();
  void ResetLink();
  // Marks the link down after a failure of the link: nothing more is sent (no goodbye,
  // which would cost another round of time-outs), the transfer file is closed, and the
  // next Connect performs the connect transaction again. The port stays as it is.
  void MarkLinkDown();
  bool IsConnected() const { return Connected; }
  bool IsPortOpen() const { return PortOpen; }

  // ---- Serial port and byte layer ----

  // Opens and configures PortDevices[PortNumber - 1]. Raises EFilerException 10 ("Cannot
  // connect to COMn", its reason naming the device and why it cannot be opened, or
  // "GetCommState"/"SetCommState" for the settings) or 11.
  void OpenPort();
  void ClosePort();
  // Reads one byte within the per-byte time-out. With acc (data mode) a stuffed 10 10
  // reads as one 0x10 and the byte enters the CRC. Raises ETimeoutException 16 [ReadByte],
  // EFilerException 12.
  uint8_t ReadByte(uint16_t* acc = nullptr);
  // Writes one byte; with acc a 0x10 goes out twice and the byte enters the CRC. Raises
  // EFilerException 13, or 16 [WriteByte] when no room comes within the time-out.
  void WriteByte(uint8_t value, uint16_t* acc = nullptr);
  static uint16_t UpdateCrc(uint16_t crc, uint8_t value);

  // ---- Packet layer ----

  // Frames and sends one request; 7 (size above 2048), 8 (unknown code) or 9 (sent).
  PacketResult SendPacket(uint8_t code, uint8_t count, uint16_t size, const uint8_t* data);
  // Reads and checks one reply into the reply fields; 1, 2, 8, 10 or 11.
  PacketResult ReceivePacket();
  // One transaction with up to three attempts; 2, 4, 5, 6 or 10. Raises
  // ETimeoutException 16 [GetPacket] after three attempts that were not malformed.
  PacketResult GetPacket(uint8_t code, uint16_t size, const uint8_t* data);

  // ---- Remote directory operations ----

  // Start a search (returns 6); deliver one entry into the Found fields (19) or the end (2).
  // A path longer than one request can carry raises EFilerException before sending.
  PacketResult FindFirst(const std::string& path);
  OperationResult FindNext();
  // Appends every entry matching path to list. Raises EFilerException 17 when not
  // connected, 18 when a reply does not answer the search, and when the palmtop lists
  // more than kMostDirectoryEntries entries (no DOS directory holds that many);
  // ESearchFailed when the search's status tells a failed read rather than an empty
  // result, or a directory's listing holds no "." (search_check.h).
  void ReadDirectory(const std::string& path, TFileList& list);
  static constexpr size_t kMostDirectoryEntries = 65536;
  // As above, calling between(entries so far) after each entry; false from it stops the
  // search there and the call returns false.
  bool ReadDirectory(const std::string& path, TFileList& list,
                     const std::function<bool(size_t entries)>& between);
  // The palmtop's replies to a delete or a make-directory request do not tell whether it
  // did it, so each is checked by a search for the path afterwards (three exchanges).
  // DeleteEntry: true when no entry of path is left (false: a directory that is not
  // empty, a read-only file). MakeDirectory: true when a directory of path is there
  // (also one that was there before). Raise as ReadDirectory does.
  [[nodiscard]] bool DeleteEntry(const std::string& path);
  [[nodiscard]] bool MakeDirectory(const std::string& path);
  // The status of the last find-first reply: the palmtop's DOS error number (15: no
  // such drive, 18: nothing to deliver), or 0.
  uint16_t LastSearchStatus() const { return SearchStatus; }

  // ---- File transfer ----

  // Copies a remote file to local_name: 15, 20, 21, 13, 12 or 3. The file is kept only
  // when exactly expected_size bytes arrived (without an expectation: any size the
  // palmtop can list); the receive stops at the first block past that size and closes
  // the remote file (21). An earlier local file of that name is replaced only when the
  // whole file has arrived, and otherwise stays as it was. The local destination is
  // checked before anything is sent: 12 when no file can be made there; EInOutError when
  // it exists and is not a regular file (a pipe, a device), which is never replaced.
  // A receive stopped (20, or by a stop request that ended a wait) closes the palmtop's
  // file when the link answers within the stop's grace.
  OperationResult GetFile(const RemotePath& remote_name, const LocalPath& local_name,
                          std::optional<uint32_t> expected_size = std::nullopt);
  // As GetFile, but nothing is written locally: each block goes to take(data, size) as it
  // arrives, in order, so that a reader can use the first bytes of a file before the rest
  // is in (the mount's copies). What arrived makes a whole file only on 15. take may raise
  // (a full disk): the receive ends there, the palmtop's file closed first, and the
  // failure passes on. Results: 15, 20, 21, 13 or 3.
  OperationResult ReceiveBlocks(const RemotePath& remote_name,
                                std::optional<uint32_t> expected_size,
                                const std::function<void(const uint8_t* data, size_t size)>& take);
  // The receive of a file as the palmtop listed it: kept only at the listed size, and once
  // received given the listed date and time (as DOS keeps them), so that every copy from
  // the palmtop, single or batch, keeps the palmtop's date. Results as above.
  OperationResult GetListedFile(const RemotePath& remote_name, const LocalPath& local_name,
                                const TFileObject& listed);
  // Sends local_name to remote_dir + local_name: 18, 20, 22, 13, 16, 17 or 3.
  OperationResult PutFile(const LocalPath& local_name, const RemotePath& remote_dir);
  // Sends local_path under the remote name remote_path (PutFile's work). A local file
  // larger than kLargestRemoteFileSize is refused (22) before anything is sent. A put
  // stopped by a stop request that ended a wait (EStopped, maybe in the middle of a block)
  // closes the palmtop's file when the link answers within the stop's grace; otherwise
  // the link is marked down (IsConnected tells which).
  OperationResult PutFileAs(const LocalPath& local_path, const RemotePath& remote_path);
  // True for a PutFile result that leaves the remote file opened and not whole: aborted,
  // a block refused, or the closing request failed.
  static bool LeavesPartialRemoteFile(OperationResult put_result);
  // Closes the remote file a put left open and deletes it, so that no truncated file is
  // left looking like a whole one. The protocol has no rename: an earlier file of that name
  // was already emptied when the put opened it. True when a search shows no file of that
  // name left (as DeleteEntry).
  [[nodiscard]] bool DiscardPartialRemoteFile(const std::string& remote_path);
  // ---- Trace ----

  // Starts a trace of this link into the file at path, created anew (an existing file is
  // emptied): every byte and packet line from here on. Raises EInOutError when the file
  // cannot be created; the trace is then off.
  void StartTrace(const std::string& path);
  // Writes out and closes the trace file; does nothing when no trace runs. Raises
  // EInOutError when the file cannot be written out (the trace is off all the same).
  void StopTrace();
  bool Tracing() const { return trace_.IsOpen(); }
  // Writes out what the trace holds so far.
  void FlushTrace() { trace_.Flush(); }

  // True while the local file of a transfer is open.
  bool TransferFileOpen() const { return TransferOpen; }

  // The last reply's fields and the count of the next request.
  const PacketState& Packet() const { return packet_; }
  // The open line, or null.
  const Line* PortLine() const { return PortHandle.get(); }

  // ---- Settings, given by the owner ----

  int32_t PortNumber = 1;
  uint32_t Baud = 38400;
  // The code page of the palmtop's names. Every name a search delivers is converted from
  // it to UTF-8, and every path a request carries from UTF-8 to it, so that names above
  // the link are UTF-8 only; the line carries the page's bytes.
  TCodePage CodePage;

  // Byte counts are 64-bit: a file may hold up to 4 GiB - 1 bytes.
  std::function<void(int64_t start, int64_t total, int64_t done)> OnProgress;
  std::function<bool()> OnCheckAbort;
  // Asked by GetFile once the whole file has arrived, just before it replaces the local
  // file: false keeps the local file as it is and drops what arrived (orLocalKept).
  std::function<bool()> OnBeforeReplace;

  // Device path of COM1..COM4 (index 0..3), given by the owner.
  std::array<std::string, 4> PortDevices = kDefaultPortDevices;
  // When set, opens lines in place of the serial devices.
  LineOpener OpenLine;

 private:
  TraceFile trace_;  // first member: the goodbye at destruction is still traced
  bool PortOpen = false;
  bool Connected = false;
  std::unique_ptr<Line> PortHandle;
  PacketState packet_;
  uint16_t SearchStatus = 0;
  std::string FoundName;
  uint32_t FoundDateTime = 0;
  uint32_t FoundSize = 0;
  uint8_t FoundAttr = 0;
  TransferFile TransferFileHandle;  // the local file of a running transfer
  bool TransferOpen = false;

  void CloseTransferFile();
  // The receive's requests up to its last block, each block handed to take: 15 leaves
  // the palmtop's file open for the caller to close; any other ending has closed it
  // (when it was opened). Another stop of the receive (OnCheckAbort, a stop request, a
  // failure of take) closes it too, best effort.
  OperationResult ReadBlocks(const RemotePath& remote_name, std::optional<uint32_t> expected_size,
                             const std::function<void(const uint8_t*, size_t)>& take);
  void CloseEndedReceive();
  // After a stop request ended a wait of a transfer: closes the palmtop's file within the
  // stop's grace given once more (RenewStopGrace), reading past the stopped request's
  // reply. False, with the link marked down, when no answer came.
  bool CloseAfterStop();
  // True when the rest of the reply in hand and a close's exchange after it can arrive
  // within the stop's grace at the port's speed.
  bool StoppedReplyEndsInGrace() const;
  void FlushOutput();
  // Writes the trace entries of the first written bytes of tx_ and forgets the rest.
  void TraceSent(size_t written);
  // Bulk forms of ReadByte and WriteByte in data mode for the data part of a frame, used
  // while the trace is off: the same bytes on the line, without a call per byte.
  void ReadDataRun(uint8_t* out, size_t size, uint16_t* acc);
  void WriteDataRun(const uint8_t* data, size_t size, uint16_t* acc);
  void SendFrameBytes(uint8_t code, uint8_t count, uint16_t size, const uint8_t* data,
                      bool* known_code);
  PacketResult ReceiveBody();
  void WriteData(const uint8_t* data, uint16_t size, uint16_t* acc);
  PacketResult PathRequest(uint8_t code, const std::string& path);
  // How long bytes take on the line at the port's speed.
  std::chrono::microseconds LineTime(size_t bytes) const;

  // Bytes read ahead from the line and not yet taken by ReadByte.
  std::array<uint8_t, 8192> rx_{};
  size_t rx_pos_ = 0;
  size_t rx_len_ = 0;
  // Bytes of the frame being sent; SendPacket writes the whole frame in one call.
  std::array<uint8_t, 2 * (kMaxRequestData + 32)> tx_{};
  size_t tx_len_ = 0;
  bool batching_ = false;
  // In debug mode, the values gathered in tx_ and the bytes each takes on the line (an
  // escape byte in data mode goes out twice), traced once they have gone out.
  std::vector<std::pair<uint8_t, uint8_t>> tx_trace_;
  // Bytes written to the line since the current request began, and bytes read from it
  // since then; the request's function code.
  size_t sent_bytes_ = 0;
  size_t received_bytes_ = 0;
  uint8_t request_code_ = 0;
  // When the reply of the attempt in hand must be complete; ReadByte fails past it.
  Deadline reply_deadline_ = Deadline::Never();
};

}  // namespace filer
