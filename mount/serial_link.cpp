#include "serial_link.h"

namespace mount {

SerialLink::SerialLink(LinkSettings settings) : settings_(std::move(settings)) {
  filer_.PortDevices = settings_.devices;
}

void SerialLink::ConnectIfDown() {
  if (filer_.Connected) return;
  if (!configured_) {
    filer_.SetPortParams(static_cast<uint16_t>(settings_.port - 1), settings_.baud_index);
    configured_ = true;
  }
  // Connect reopens the port when a failure closed it.
  const int result = filer_.Connect(settings_.port);
  if (result != filer::prSuccess) {
    throw filer::EFilerException(
        "The palmtop did not answer the connect request properly (result " +
        std::to_string(result) + ")");
  }
}

void SerialLink::MarkDown() {
  // Nothing more is sent on a broken link; the port is opened afresh by the next connect,
  // since a replugged adapter is a new device.
  filer_.Connected = false;
  if (filer_.PortOpen) filer_.ClosePort();
}

void SerialLink::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    filer_.Shutdown();
  } catch (const filer::ELinkError& e) {
    throw LinkDown(e.what());
  }
}

}  // namespace mount
