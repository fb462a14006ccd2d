// TFiler's life cycle and the link: construction and destruction, port settings,
// opening the port, connect, hang-up and the link reset.
#include <cerrno>

#include "filer.h"
#include "link_timeout.h"
#include "serial_port.h"
#include "string_table.h"
#include "trace.h"

namespace filer {

TFiler::TFiler() = default;

TFiler::~TFiler() {
  try {
    Shutdown();
  } catch (const std::exception&) {
    // The goodbye failed; Shutdown has closed the port and the transfer file regardless.
  }
  try {
    StopTrace();
  } catch (const std::exception&) {
    // A destructor cannot report it; the trace file is closed regardless.
  }
}

void TFiler::StartTrace(const std::string& path) { trace_.Open(path); }

void TFiler::StopTrace() { trace_.Close(); }

void TFiler::Shutdown() {
  std::exception_ptr failure;
  if (Connected) {
    try {
      Hangup();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (PortOpen) ClosePort();
  CloseTransferFile();
  if (failure) std::rethrow_exception(failure);
}

void TFiler::SetPortParams(uint16_t port_index, uint16_t baud_index) {
  if (port_index > 3) throw EFilerException::FromId(19, std::to_string(port_index));
  if (baud_index >= BaudTable.size()) throw EFilerException::FromId(20, std::to_string(baud_index));
  if (Connected) Hangup();
  if (PortOpen) ClosePort();
  CloseTransferFile();
  PortOpen = false;
  TransferOpen = false;
  PortNumber = port_index + 1;
  Baud = BaudTable[baud_index];
  OpenPort();
}

void TFiler::OpenPort() {
  const std::string name = "COM" + std::to_string(PortNumber);
  std::unique_ptr<Line> line;
  std::string reason;
  if (OpenLine) {
    line = OpenLine(PortNumber);
  } else if (PortNumber >= 1 && PortNumber <= 4) {
    line = SerialPort::Open(PortDevices[static_cast<size_t>(PortNumber - 1)], &reason);
  }
  if (!line) throw EFilerException(FmtLoadStr(10, name), reason);
  PortHandle = std::move(line);
  rx_pos_ = rx_len_ = 0;
  tx_len_ = 0;
  // Open from here on, so that a failure below leaves a port its owner still closes.
  PortOpen = true;

  uint32_t flags = 0;
  if (!PortHandle->ReadSettings(&flags)) throw EFilerException::FromId(10, "GetCommState");
  if (trace_.IsOpen()) trace_.WriteLine(std::to_string(flags));
  if (!PortHandle->ApplySettings(Baud)) throw EFilerException::FromId(10, "SetCommState");
  if (!PortHandle->SetTimeouts(ByteTimeout())) throw EFilerException::FromId(11);
}

void TFiler::ClosePort() {
  PortHandle.reset();
  PortOpen = false;
  rx_pos_ = rx_len_ = 0;
  tx_len_ = 0;
}

void TFiler::Connect(int32_t port_number) {
  if (port_number != PortNumber && PortOpen) ClosePort();
  if (port_number != PortNumber) PortOpen = false;
  if (!PortOpen) OpenPort();
  ResetLink();
  Connected = false;
  packet_.Function = 0;
  packet_.Count = 0;
  packet_.Status = 0;
  packet_.Crc = 0;
  PortHandle->Purge();
  rx_pos_ = rx_len_ = 0;
  const PacketResult result = GetPacket(fnConnect, 0, nullptr);
  // A reply to another request, with another count or garbled three times is no answer:
  // the far end is not in step with this side, and what follows would be misread.
  if (result != PacketResult::kSuccess)
    throw EFilerException("The palmtop did not answer the connect request properly (result " +
                          std::to_string(ResultNumber(result)) + ")");
  Connected = true;
}

void TFiler::MarkLinkDown() {
  Connected = false;
  CloseTransferFile();
}

void TFiler::Hangup() {
  ResetLink();
  if (!Connected) return;
  Connected = false;
  packet_.Count = 0;
  GetPacket(fnHangup, 0, nullptr);
}

void TFiler::ResetLink() {
  CloseTransferFile();
  if (PortHandle) PortHandle->ClearErrors();
}

void TFiler::CloseTransferFile() {
  if (TransferOpen || TransferFileHandle.IsOpen()) TransferFileHandle.Close();
  TransferOpen = false;
}

}  // namespace filer
