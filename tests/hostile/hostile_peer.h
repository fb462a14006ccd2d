// A hostile far end for tests: it decodes requests like the real one but answers each
// with whatever bytes the test's script gives (or, once asked, an endless stream of noise),
// over a pseudo-terminal that the client opens as its serial port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "frames.h"
#include "request_decoder.h"

namespace test {

struct PeerReply {
  Bytes bytes;
  bool then_noise = false;  // after these bytes, send noise without end
  // After these bytes, one byte of noise each drip, without end (0: none).
  std::chrono::milliseconds drip{0};
};

class HostilePeer {
 public:
  using Script = std::function<PeerReply(const palmsim::DecodedRequest&)>;

  explicit HostilePeer(Script script) : script_(std::move(script)) {
    char name[256];
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    device_ = name;
    thread_ = std::thread([this] { Run(); });
  }
  ~HostilePeer() {
    stop_ = true;
    thread_.join();
    ::close(master_);
    ::close(slave_);
  }
  const std::string& device() const { return device_; }

  // The usual answer of a well-behaved far end, for the requests a script lets through,
  // in the reply form of its function code and with status in the status byte.
  static Bytes Normal(const palmsim::DecodedRequest& r, uint8_t status = 0) {
    filer::FunctionForms forms{};
    filer::FormsOf(r.function, &forms);
    switch (forms.reply) {
      case filer::ReplyForm::kTwo:
        return Frame(r.function, r.count, status, Zeros(2));
      case filer::ReplyForm::kSix:
        return Frame(r.function, r.count, status, Zeros(6));
      case filer::ReplyForm::kSized:
        return Frame(r.function, r.count, status, SizedBody(0));
      case filer::ReplyForm::kBlock:
        return Frame(r.function, r.count, status, BlockBody({}));
      case filer::ReplyForm::kEntry:
        return Frame(r.function, r.count, status, EntryBody(EntryRecord(0, 0, 0, {}), 0));
    }
    return {};
  }

 private:
  void Send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 20);
      }
    }
  }

  void Run() {
    palmsim::RequestDecoder decoder([this](const palmsim::DecodedRequest& r) {
      PeerReply reply = script_(r);
      Send(reply.bytes);
      if (reply.then_noise) noise_ = true;
      if (reply.drip.count() > 0) {
        drip_ = reply.drip;
        next_drip_ = std::chrono::steady_clock::now() + drip_;
      }
    });
    uint8_t buffer[4096];
    const Bytes noise(512, 0x55);
    while (!stop_) {
      if (noise_) {
        Send(noise);
        while (::read(master_, buffer, sizeof buffer) > 0) {
        }
        continue;
      }
      if (drip_.count() > 0 && std::chrono::steady_clock::now() >= next_drip_) {
        Send({0x55});
        next_drip_ += drip_;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) decoder.Feed(buffer, static_cast<size_t>(n));
    }
  }

  Script script_;
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> noise_{false};
  std::chrono::milliseconds drip_{0};  // the peer's thread alone uses these two
  std::chrono::steady_clock::time_point next_drip_{};
  std::thread thread_;
};

}  // namespace test
