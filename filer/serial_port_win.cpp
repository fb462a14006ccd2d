// The serial port over Win32 (kernel32's communications calls).
//
// Reads: with ReadIntervalTimeout = MAXDWORD and ReadTotalTimeoutMultiplier = MAXDWORD a
// read returns at once when a byte arrives on Windows, but waits out the whole constant
// under wine. An interval of 1 ms behaves alike on both: the read returns 1 ms after the
// last byte that came, or when the buffer is full. The wait for the first byte is cut
// into slices (the total constant) so that a stop request is seen between them, and the
// slices add up to the per-byte time-out, counted from when the request is out.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "link_timeout.h"
#include "serial_port.h"
#include "stop_request.h"
#include "wide_text_win.h"

namespace filer {

struct SerialPort::Device {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DCB settings{};  // as found at open
  bool valid = false;
  DWORD slice_ms = 0;  // the read slice the port is set to now (0: not set yet)
};

namespace {

// How often a wait looks for an overdue stop request.
constexpr DWORD kStopPollMs = 100;

// DCB's flag word (fBinary ... fAbortOnError), the 32 bits after BaudRate.
uint32_t FlagWordOf(const DCB& dcb) {
  uint32_t word;
  static_assert(sizeof(DCB::BaudRate) == 4);
  std::memcpy(&word, reinterpret_cast<const char*>(&dcb.BaudRate) + sizeof dcb.BaudRate,
              sizeof word);
  return word;
}

bool KnownSpeed(uint32_t baud) {
  for (const uint32_t speed : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
    if (baud == speed) return true;
  return false;
}

// COM1 to COM9 open by name, COM10 and above only as \\.\COM10: every port gets the prefix.
std::string DevicePath(const std::string& device) {
  const bool bare_com = device.size() > 3 && (device[0] == 'C' || device[0] == 'c') &&
                        (device[1] == 'O' || device[1] == 'o') &&
                        (device[2] == 'M' || device[2] == 'm') &&
                        device.find_first_not_of("0123456789", 3) == std::string::npos;
  return bare_com ? "\\\\.\\" + device : device;
}

bool SetReadSlice(HANDLE handle, DWORD slice_ms, DWORD write_ms) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 1;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = slice_ms;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = write_ms;
  return ::SetCommTimeouts(handle, &timeouts);
}

}  // namespace

std::string SerialPort::OpenFailure(const std::string& device, int error_number) {
  switch (error_number) {
    case 0:
      return device + ": not a serial port";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return device + ": in use by another program";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return device + ": no such port";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : std::wstring();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) return device + ": error " + std::to_string(error_number);
  return device + ": " + Narrow(message);
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& device, std::string* reason) {
  // Exclusive (share mode 0), an existing device, synchronous input and output.
  const HANDLE handle =
      ::CreateFileW(Wide(DevicePath(device)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (reason) *reason = OpenFailure(device, static_cast<int>(error));
    return nullptr;
  }
  // A file or a pipe would fail only later, at the line settings, with nothing to say why.
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &probe)) {
    ::CloseHandle(handle);
    if (reason) *reason = OpenFailure(device, 0);
    return nullptr;
  }
  auto opened = std::make_unique<Device>();
  opened->handle = handle;
  return std::unique_ptr<SerialPort>(new SerialPort(std::move(opened)));
}

SerialPort::SerialPort(std::unique_ptr<Device> device)
    : device_(std::move(device)), timeout_(ByteTimeout()) {}

SerialPort::~SerialPort() {
  if (device_->valid) ::SetCommState(device_->handle, &device_->settings);
  ::CloseHandle(device_->handle);
}

bool SerialPort::ReadSettings(uint32_t* flags) {
  device_->settings.DCBlength = sizeof device_->settings;
  if (!::GetCommState(device_->handle, &device_->settings)) return false;
  device_->valid = true;
  *flags = FlagWordOf(device_->settings);
  return true;
}

bool SerialPort::ApplySettings(uint32_t baud) {
  if (!KnownSpeed(baud)) return false;
  DCB dcb = device_->settings;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = TWOSTOPBITS;
  // The whole flag word as the link has always set it (0x3011): binary, DTR held on, RTS
  // on while bytes wait to be sent; no parity check, no CTS, DSR or XON/XOFF flow control,
  // no error character, NUL bytes kept, no abort on error.
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_TOGGLE;
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(device_->handle, &dcb)) {
    // Some drivers know no RTS toggling; nothing in the link depends on RTS.
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(device_->handle, &dcb)) return false;
  }
  baud_ = baud;
  return true;
}

bool SerialPort::SetTimeouts(std::chrono::milliseconds per_byte) {
  timeout_ = per_byte;
  if (!SetReadSlice(device_->handle, kStopPollMs, static_cast<DWORD>(per_byte.count())))
    return false;
  device_->slice_ms = kStopPollMs;
  return true;
}

LineResult SerialPort::Read(uint8_t* buffer, size_t capacity, size_t* received) {
  just_wrote_ = false;
  const auto end = std::chrono::steady_clock::now() + ReadWait();
  const auto write_ms = static_cast<DWORD>(timeout_.count());
  const auto want = static_cast<DWORD>(std::min<size_t>(capacity, MAXDWORD));
  for (;;) {
    if (StopOverdue()) return LineResult::kStopped;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return LineResult::kTimeout;
    const DWORD slice = static_cast<DWORD>(std::min<long long>(left.count(), kStopPollMs));
    if (slice != device_->slice_ms) {
      if (!SetReadSlice(device_->handle, slice, write_ms)) return LineResult::kError;
      device_->slice_ms = slice;
    }
    DWORD got = 0;
    if (!::ReadFile(device_->handle, buffer, want, &got, nullptr)) return LineResult::kError;
    if (got > 0) {
      *received = got;
      NoteReceived();
      return LineResult::kOk;
    }
  }
}

LineResult SerialPort::Write(const uint8_t* data, size_t size, size_t* written) {
  size_t done = 0;
  while (done < size) {
    if (StopOverdue()) {
      *written = done;
      return LineResult::kStopped;
    }
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
    if (!::WriteFile(device_->handle, data + done, chunk, &put, nullptr)) {
      *written = done;
      return LineResult::kError;
    }
    // The write time-out passed with room for nothing.
    if (put == 0) {
      *written = done;
      return LineResult::kTimeout;
    }
    done += put;
  }
  *written = done;
  NoteWritten(size);
  return LineResult::kOk;
}

void SerialPort::Purge() {
  ::PurgeComm(device_->handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void SerialPort::ClearErrors() {
  DWORD errors = 0;
  COMSTAT status{};
  ::ClearCommError(device_->handle, &errors, &status);
}

}  // namespace filer
