/*
 * Joins a LinePort to a Session on one background thread: Serve reads bytes, the session decodes
 * them, and its replies go back out through the port on that same thread. StartPty and StartDevice
 * build the drives, then the port, the session and the thread; Stop wakes and joins the thread
 * before it tears down the session and the port. The serving flag is atomic, so callers can poll
 * it without the mutex.
 */
#include "simulator.h"

#include <cstdio>
#include <stdexcept>

#include "dos_drive.h"
#include "line_port.h"
#include "session.h"

namespace palmsim {

struct Simulator::Impl {
  explicit Impl(Options opts) : options(std::move(opts)) {}

  void Start(std::unique_ptr<LinePort> line, uint32_t pacing_baud);
  void Serve();
  void Record(const DecodedRequest& request);

  Options options;
  std::unique_ptr<DosDrives> drives;
  std::unique_ptr<LinePort> port;
  std::unique_ptr<Session> session;
  Waker waker;
  std::thread thread;
  std::atomic<bool> serving{false};

  mutable std::mutex mutex;  // guards requests, faults and the session's switches
  std::vector<Request> requests;
  Faults faults;
};

void Simulator::Impl::Record(const DecodedRequest& request) {
  if (options.log_requests) {
    std::fprintf(stderr, "palmsim: request %u count %u size %u\n", request.function, request.count,
                 request.size);
  }
  if (!options.record_requests) return;
  std::lock_guard<std::mutex> lock(mutex);
  // The request is valid only during the callback, so its payload is copied.
  requests.push_back(Request{request.function, request.count, request.payload});
}

void Simulator::Impl::Start(std::unique_ptr<LinePort> line, uint32_t pacing_baud) {
  port = std::move(line);
  port->set_pacing(pacing_baud);
  {
    std::lock_guard<std::mutex> lock(mutex);
    session = std::make_unique<Session>(
        drives.get(), faults,
        [this](const uint8_t* data, size_t size) { port->Write(data, size, waker.fd()); },
        [this](const DecodedRequest& request) { Record(request); });
  }
  // Clears the wake-up left by an earlier Stop, which would end the first Read at once.
  waker.Drain();
  // Set before the thread starts: set afterwards, it could overwrite the false of a Serve that has
  // already ended.
  serving = true;
  thread = std::thread([this] { Serve(); });
}

void Simulator::Impl::Serve() {
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = port->Read(buffer.data(), buffer.size(), waker);
    // 0 means woken, -1 a failed line; both end the loop.
    if (n <= 0) break;
    session->OnBytes(buffer.data(), static_cast<size_t>(n));
  }
  serving = false;
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->faults = impl_->options.faults;
}

Simulator::~Simulator() { Stop(); }

void Simulator::StartPty(const std::string& link_path) {
  // The thread stays joinable after a line failure, so Stop must come before a new start. This
  // also keeps drives from being replaced while a session still points at them.
  if (impl_->thread.joinable()) throw std::runtime_error("palmsim is already serving");
  impl_->drives = std::make_unique<DosDrives>(impl_->options.drives, impl_->options.code_page);
  impl_->Start(LinePort::OpenPty(link_path), impl_->options.baud);
}

void Simulator::StartDevice(const std::string& device_path) {
  if (impl_->thread.joinable()) throw std::runtime_error("palmsim is already serving");
  impl_->drives = std::make_unique<DosDrives>(impl_->options.drives, impl_->options.code_page);
  // A real port is paced by its own line speed: baud sets that speed instead.
  impl_->Start(LinePort::OpenDevice(device_path, impl_->options.baud), 0);
}

void Simulator::Stop() {
  if (impl_->thread.joinable()) {
    impl_->waker.Wake();
    // Joined without holding the mutex, because Record takes it on the serving thread and the two
    // could deadlock.
    impl_->thread.join();
  }
  impl_->serving = false;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->session.reset();
  impl_->port.reset();  // removes the link
}

void Simulator::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Kept for the sessions of later starts; a session that exists now gets the faults directly.
  impl_->faults = faults;
  if (impl_->session) impl_->session->SetFaults(faults);
}

std::vector<Request> Simulator::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

void Simulator::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

std::string Simulator::DevicePath() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->port ? impl_->port->device_path() : std::string();
}

bool Simulator::Serving() const { return impl_->serving; }

}  // namespace palmsim
