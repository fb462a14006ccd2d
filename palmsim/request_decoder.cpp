/*
 * Turns line bytes into DecodedRequest objects with a state machine that keeps its place between
 * calls to Feed, so a frame may arrive split at any point. Feed takes the preamble, the trailer's
 * DLE and the two CRC bytes raw; header, payload and ETX are unstuffed first and enter the CRC
 * once per unstuffed byte. A complete frame with a matching CRC goes to the callback from inside
 * Feed, while a broken one is counted in the stats and the hunt begins again.
 */
#include "request_decoder.h"

#include <cstring>
#include <utility>

#include "crc16.h"

namespace palmsim {

using filer::DLE;
using filer::RequestForm;

std::span<const uint8_t> DecodedRequest::Data() const {
  // The decoder delivers only complete payloads, so the size word fits what is there.
  switch (form) {
    // A name follows its two-byte size word; written data follows two zero bytes and a size word,
    // hence the offsets 2 and 4.
    case RequestForm::kName:
      return std::span<const uint8_t>(payload).subspan(2, size);
    case RequestForm::kWrite:
      return std::span<const uint8_t>(payload).subspan(4, size);
    default:
      return {};  // a read request's size is what is wanted, not data
  }
}

std::string_view DecodedRequest::Name() const {
  const auto data = Data();
  return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

RequestDecoder::RequestDecoder(OnRequest on_request) : on_request_(std::move(on_request)) {
  // The largest payload is 2048 data bytes plus 4 framing bytes in either sized form, so this room
  // spares reallocation while a frame arrives.
  request_.payload.reserve(filer::kMaxRequestData + 8);
}

// Leaves crc_ and request_ alone: Feed still needs both after calling this for a complete frame.
void RequestDecoder::Reset() {
  stage_ = Stage::kHunt;
  preamble_pos_ = 0;
  pending_dle_ = false;
}

void RequestDecoder::Drop(uint64_t* counter) {
  ++*counter;
  Reset();
}

void RequestDecoder::Hunt(uint8_t byte) {
  const auto& preamble = filer::kPreamble;
  if (byte == preamble[preamble_pos_]) {
    if (++preamble_pos_ < preamble.size()) return;
    stage_ = Stage::kHeader;
    header_pos_ = 0;
    crc_ = 0;
    pending_dle_ = false;
    return;
  }
  // Unlike the client's hunt, a longer run of SYN still leads into the frame, and a SYN
  // that breaks a partial preamble may begin the next one: line noise before a request
  // should not cost the request.
  if (byte == filer::SYN) {
    // After three matched bytes one more SYN keeps the place; at other positions it counts as the
    // first byte of a new preamble.
    if (preamble_pos_ != 3) preamble_pos_ = 1;
    return;
  }
  preamble_pos_ = 0;
  ++stats_.skipped;
}

void RequestDecoder::HeaderByte(uint8_t byte) {
  switch (header_pos_++) {
    case 0:
      if (byte != filer::SOH) return Drop(&stats_.malformed);
      return;
    case 1: {
      filer::FunctionForms forms{};
      if (!filer::FormsOf(byte, &forms)) return Drop(&stats_.unknown_function);
      request_.function = byte;
      request_.form = form_ = forms.request;
      return;
    }
    case 2:
      request_.count = byte;
      return;
    case 3:
      if (byte != 0x01) return Drop(&stats_.malformed);  // a request's status is always 01
      return;
    default:
      if (byte != filer::STX) return Drop(&stats_.malformed);
      request_.payload.clear();
      request_.size = 0;
      // payload_need_ starts as the bytes that must arrive before the length is known: a name's
      // size word, or a write's two zeros and size word. The other forms have a fixed length, so
      // their need is final from the start.
      need_final_ = true;
      switch (form_) {
        case RequestForm::kNone:
          payload_need_ = 0;
          break;
        case RequestForm::kZero:
          payload_need_ = 1;
          break;
        case RequestForm::kRead:
          payload_need_ = 4;
          break;
        case RequestForm::kName:
          payload_need_ = 2;
          need_final_ = false;
          break;
        case RequestForm::kWrite:
          payload_need_ = 4;
          need_final_ = false;
          break;
      }
      stage_ = Stage::kPayload;
      // With no payload byte to come, PayloadByte would never make this call.
      if (payload_need_ == 0) PayloadComplete();
      return;
  }
}

// Called when payload_need_ bytes have arrived: either learns the full length from the
// size word, or checks the zero bytes and moves on to the trailer. False if dropped.
bool RequestDecoder::PayloadComplete() {
  const auto& p = request_.payload;
  const auto word = [&p](size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); };
  if (!need_final_) {
    const size_t at = form_ == RequestForm::kName ? 0 : 2;
    request_.size = word(at);
    if (request_.size > filer::kMaxRequestData) {
      Drop(&stats_.oversize);
      return false;
    }
    // A 12-byte name raises the need from 2 to 2 + 12 + 2 = 16, the last two being zero bytes; a
    // 512-byte write goes from 4 to 516.
    payload_need_ += request_.size + (form_ == RequestForm::kName ? 2 : 0);
    need_final_ = true;
    // An empty write already has its 4 bytes and must go on to the checks now, since no later byte
    // would bring the count to payload_need_ again.
    if (p.size() < payload_need_) return true;
  }
  bool zeros_ok = true;
  switch (form_) {
    case RequestForm::kNone:
      break;
    case RequestForm::kZero:
      zeros_ok = p[0] == 0;
      break;
    case RequestForm::kName:
      zeros_ok = p[p.size() - 2] == 0 && p[p.size() - 1] == 0;
      break;
    case RequestForm::kRead:
      zeros_ok = p[0] == 0 && p[1] == 0;
      // This size is what the client wants to read, so it is not held to kMaxRequestData here;
      // RequestHandler::ReadBlock caps it.
      request_.size = word(2);
      break;
    case RequestForm::kWrite:
      zeros_ok = p[0] == 0 && p[1] == 0;
      break;
  }
  if (!zeros_ok) {
    Drop(&stats_.malformed);
    return false;
  }
  stage_ = Stage::kTrailerDle;
  return true;
}

void RequestDecoder::PayloadByte(uint8_t byte) {
  request_.payload.push_back(byte);
  if (request_.payload.size() == payload_need_) PayloadComplete();
}

void RequestDecoder::DataByte(uint8_t byte) {
  crc_ = filer::UpdateCrc(crc_, byte);
  switch (stage_) {
    case Stage::kHeader:
      return HeaderByte(byte);
    case Stage::kPayload:
      return PayloadByte(byte);
    case Stage::kTrailerEtx:
      if (byte != filer::ETX) return Drop(&stats_.malformed);
      stage_ = Stage::kCrcLow;
      return;
    default:
      return;
  }
}

void RequestDecoder::Feed(const uint8_t* data, size_t size) {
  const uint8_t* const end = data + size;
  while (data < end) {
    switch (stage_) {
      case Stage::kHunt:
        Hunt(*data++);
        continue;
      case Stage::kTrailerDle:
        if (*data++ != DLE)
          Drop(&stats_.malformed);
        else
          stage_ = Stage::kTrailerEtx;
        continue;
      case Stage::kCrcLow:
        crc_low_ = *data++;
        stage_ = Stage::kCrcHigh;
        continue;
      case Stage::kCrcHigh: {
        // Low byte first: 34 12 on the line gives 0x1234.
        const uint16_t received = static_cast<uint16_t>(crc_low_ | *data++ << 8);
        Reset();
        if (received != crc_) {
          ++stats_.bad_crc;
        } else {
          ++stats_.requests;
          on_request_(request_);
        }
        continue;
      }
      default:
        break;
    }
    // Data mode: undo the stuffing.
    const uint8_t byte = *data++;
    if (pending_dle_) {
      pending_dle_ = false;
      if (byte != DLE) {
        Drop(&stats_.malformed);
        continue;
      }
      DataByte(DLE);
      continue;
    }
    if (byte == DLE) {
      pending_dle_ = true;
      continue;
    }
    if (stage_ == Stage::kPayload && need_final_) {
      // The bulk of a write request: take the run up to the next 0x10 at once.
      const size_t due = payload_need_ - request_.payload.size();
      // The current byte counts as available, hence the + 1 here and the - 1 below. With 512 due,
      // 101 at hand and a 0x10 at index 40, run is 40 and data stops on the 0x10, which the next
      // pass handles as stuffing.
      const size_t avail = std::min<size_t>(due, static_cast<size_t>(end - data) + 1);
      const uint8_t* start = data - 1;
      const void* dle = std::memchr(start, DLE, avail);
      const size_t run =
          dle ? static_cast<size_t>(static_cast<const uint8_t*>(dle) - start) : avail;
      if (run > 1) {
        crc_ = filer::UpdateCrc(crc_, start, run);
        request_.payload.insert(request_.payload.end(), start, start + run);
        data = start + run;
        if (request_.payload.size() == payload_need_) PayloadComplete();
        continue;
      }
    }
    DataByte(byte);
  }
}

}  // namespace palmsim
