// An in-memory line for byte-exact tests of the link: it records every write and answers
// each write (one frame, as the link sends a frame with one call) with the next scripted
// reply. An empty reply is silence; reads with nothing queued time out at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "filer.h"

namespace test {

struct LineState {
  std::vector<std::vector<uint8_t>> writes;  // one entry per Write call
  std::deque<std::vector<uint8_t>> replies;  // the answer to each coming write
  std::deque<uint8_t> input;                 // bytes waiting to be read
  std::function<void(LineState&)> on_write;  // optional extra behaviour per write
  int opens = 0;
  int closes = 0;
  int purges = 0;
  uint32_t applied_baud = 0;
  bool fail_read_settings = false;
  bool fail_apply_settings = false;
  size_t read_chunk = 1 << 20;   // most bytes handed out per read
  size_t write_room = SIZE_MAX;  // bytes the line takes before a write fails
};

class MemoryLine : public filer::Line {
 public:
  explicit MemoryLine(std::shared_ptr<LineState> state) : s_(std::move(state)) { ++s_->opens; }
  ~MemoryLine() override { ++s_->closes; }

  bool ReadSettings(uint32_t* flags) override {
    *flags = 3261;
    return !s_->fail_read_settings;
  }
  bool ApplySettings(uint32_t baud) override {
    s_->applied_baud = baud;
    return !s_->fail_apply_settings;
  }
  bool SetTimeouts(std::chrono::milliseconds) override { return true; }
  filer::LineResult Read(uint8_t* buffer, size_t capacity, size_t* received) override {
    if (s_->input.empty()) return filer::LineResult::kTimeout;
    size_t n = 0;
    while (n < capacity && n < s_->read_chunk && !s_->input.empty()) {
      buffer[n++] = s_->input.front();
      s_->input.pop_front();
    }
    *received = n;
    return filer::LineResult::kOk;
  }
  filer::LineResult Write(const uint8_t* data, size_t size, size_t* written) override {
    if (size > s_->write_room) {
      *written = s_->write_room;
      s_->write_room = 0;
      return filer::LineResult::kError;
    }
    s_->write_room -= s_->write_room == SIZE_MAX ? 0 : size;
    s_->writes.emplace_back(data, data + size);
    *written = size;
    if (!s_->replies.empty()) {
      auto reply = std::move(s_->replies.front());
      s_->replies.pop_front();
      s_->input.insert(s_->input.end(), reply.begin(), reply.end());
    }
    if (s_->on_write) s_->on_write(*s_);
    return filer::LineResult::kOk;
  }
  void Purge() override {
    ++s_->purges;
    s_->input.clear();
  }
  void ClearErrors() override {}

 private:
  std::shared_ptr<LineState> s_;
};

// A TFiler whose ports are memory lines sharing one state.
inline std::shared_ptr<LineState> AttachMemoryLine(filer::TFiler& filer) {
  auto state = std::make_shared<LineState>();
  filer.OpenLine = [state](int) { return std::make_unique<MemoryLine>(state); };
  return state;
}

}  // namespace test
