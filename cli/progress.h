// The one-line progress bar that get and put draw on a terminal: bytes done, the rate so
// far and the time left. The line is redrawn in place (carriage return), at most a few
// times a second, and closed with a line end when the transfer ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace cli {

// One line of the bar. total is the file's size, or -1 when it is not known (then neither
// the bar nor the time left can be shown). elapsed_seconds is the time since the start.
std::string FormatProgressLine(const std::string& label, int64_t done, int64_t total,
                               double elapsed_seconds);

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressBar(std::ostream& out, std::string label, int64_t total);
  // Redraws the line with done bytes, unless the last redraw is very recent.
  void Update(int64_t done);
  // Shows another label (the file in hand of a batch) at once.
  void SetLabel(std::string label);
  // Blanks the line so that a message can be written in its place; the next Update
  // draws it again.
  void Interrupt();
  // Draws the last state and ends the line; does nothing once called.
  void Finish();

 private:
  void Draw();

  std::ostream& out_;
  std::string label_;
  int64_t total_;
  int64_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  bool drawn_ = false;
  bool finished_ = false;
  size_t last_width_ = 0;
};

}  // namespace cli
