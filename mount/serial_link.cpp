#include "serial_link.h"

namespace mount {

SerialLink::SerialLink(LinkSettings settings) : settings_(std::move(settings)) {
  filer_.PortDevices = settings_.devices;
  if (!settings_.trace_file.empty()) filer_.StartTrace(settings_.trace_file);
  filer_.CodePage = settings_.code_page;
}

void SerialLink::ConnectIfDown() {
  if (filer_.IsConnected()) return;
  if (!configured_) {
    filer_.SetPortParams(static_cast<uint16_t>(settings_.port - 1), settings_.baud_index);
    configured_ = true;
  }
  // Connect reopens the port when a failure closed it.
  filer_.Connect(settings_.port);
}

void SerialLink::MarkDown() {
  // Nothing more is sent on a broken link; the port is opened afresh by the next connect,
  // since a replugged adapter is a new device.
  filer_.MarkLinkDown();
  if (filer_.IsPortOpen()) filer_.ClosePort();
}

void SerialLink::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    filer_.Shutdown();
  } catch (const filer::ELinkError& e) {
    throw LinkDown(e);
  }
}

}  // namespace mount
