// The frame of the palmtop link and its function codes: what each request and reply
// carries. Pure data, shared by the client's packet layer and by the far end.
//
// A frame, in either direction:
//   16 16 16 10 02          preamble, sent raw
//   01 FN COUNT STATUS 02   header, stuffed and summed
//   payload                 stuffed and summed, its form given by FN and the direction
//   10                      sent raw
//   03                      stuffed and summed
//   CRC low, CRC high       sent raw
// "Stuffed" means a 0x10 goes over the line twice; "summed" means it enters the CRC.
#pragma once

#include <array>
#include <cstdint>

namespace filer {

inline constexpr uint8_t SYN = 0x16;
inline constexpr uint8_t DLE = 0x10;
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t SOH = 0x01;
inline constexpr uint8_t ETX = 0x03;

inline constexpr std::array<uint8_t, 5> kPreamble = {SYN, SYN, SYN, DLE, STX};

// Largest data part a request may carry, and the room of the shared data buffer.
inline constexpr int kMaxRequestData = 2048;
inline constexpr int kDataRoom = 2050;
// The directory entry record at the start of an entry reply's data: the attribute byte,
// the DOS date and time (4 bytes) and the size (4 bytes), both low byte first, then the
// name, zero-padded to its width.
inline constexpr int kEntryAttrAt = 0;
inline constexpr int kEntryDateTimeAt = 1;
inline constexpr int kEntrySizeAt = 5;
inline constexpr int kEntryNameAt = 9;
inline constexpr int kEntryNameWidth = 14;
inline constexpr int kEntryRecordSize = kEntryNameAt + kEntryNameWidth;

// Bits a byte takes on the line (8N2): a start bit, eight data bits, two stop bits.
inline constexpr unsigned kBitsPerByte = 11;

// Function codes.
enum FunctionCode : uint8_t {
  fnCloseFile = 1,
  fnOpenWrite = 3,
  fnDelete = 4,
  fnUnused8 = 8,
  fnFindNext = 9,
  fnMakeDir = 10,
  fnOpenRead = 11,
  fnReadBlock = 12,
  fnUnused14 = 14,
  fnFindFirst = 18,
  fnWriteBlock = 21,
  fnAfterOpenRead = 22,
  fnConnect = 64,
  fnHangup = 65,
};

enum class RequestForm {
  kNone,   // no payload
  kZero,   // one byte 00
  kName,   // size (2), name bytes, 00 00
  kRead,   // 00 00, size wanted (2)
  kWrite,  // 00 00, size (2), data bytes
};

enum class ReplyForm {
  kTwo,    // 2 zero bytes
  kSix,    // 6 zero bytes
  kSized,  // 4 zero bytes, size (2)
  kBlock,  // 4 zero bytes, size (2), data bytes
  kEntry,  // 4 zero bytes, size (2), data bytes, flag (01 entry / 00 end), 3 zero bytes
};

struct FunctionForms {
  RequestForm request;
  ReplyForm reply;
};

// The forms of a function code; false for a code outside the table.
constexpr bool FormsOf(uint8_t code, FunctionForms* forms) {
  switch (code) {
    case fnCloseFile:
      *forms = {RequestForm::kZero, ReplyForm::kSix};
      return true;
    case fnOpenWrite:
    case fnDelete:
    case fnUnused8:
    case fnMakeDir:
    case fnOpenRead:
    case fnUnused14:
      *forms = {RequestForm::kName, ReplyForm::kSized};
      return true;
    case fnFindNext:
      *forms = {RequestForm::kNone, ReplyForm::kEntry};
      return true;
    case fnReadBlock:
      *forms = {RequestForm::kRead, ReplyForm::kBlock};
      return true;
    case fnFindFirst:
      *forms = {RequestForm::kName, ReplyForm::kSix};
      return true;
    case fnWriteBlock:
      *forms = {RequestForm::kWrite, ReplyForm::kSized};
      return true;
    case fnAfterOpenRead:
      *forms = {RequestForm::kNone, ReplyForm::kSix};
      return true;
    case fnConnect:
    case fnHangup:
      *forms = {RequestForm::kNone, ReplyForm::kTwo};
      return true;
    default:
      return false;
  }
}

}  // namespace filer
