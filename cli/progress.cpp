/*
 * Formats and draws a progress line that is rewritten in place. ProgressBar keeps the last byte
 * count, label and line width, and each drawing passes through Draw, which builds the text with
 * FormatProgressLine; the width is what lets a later line or message cover the old one. After
 * Finish nothing is drawn again.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "quantity_text.h"

namespace cli {
namespace {

constexpr size_t kLabelWidth = 16;
constexpr int kBarWidth = 20;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string FormatProgressLine(const std::string& label, int64_t done, int64_t total,
                               double elapsed_seconds) {
  // A 20-character label becomes its first 15 and a ~, so both cases end at 16 columns.
  std::string line = label.size() > kLabelWidth ? label.substr(0, kLabelWidth - 1) + "~" : label;
  line.resize(kLabelWidth, ' ');

  // Too early for a rate: nothing has moved yet, or no measurable time has passed.
  const bool have_rate = done > 0 && elapsed_seconds >= 0.001;
  const double rate = have_rate ? static_cast<double>(done) / elapsed_seconds : 0;

  if (total >= 0) {
    // For 512 of 2048 bytes after 2 s the rate is 256 B/s, the fraction 0.25, 5 of 20 marks are
    // filled and 6 s are left. An empty file counts as complete; the cap at 1.0 keeps kBarWidth -
    // filled from going negative.
    const double fraction =
        total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    const int filled = static_cast<int>(fraction * kBarWidth);
    line += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    line += percent;
    line += "  " + std::to_string(done) + "/" + std::to_string(total) + " bytes";
    line += "  " + (have_rate ? frontend::RateText(rate) : std::string("-- B/s"));
    const double seconds_left = done >= total ? 0
                                : have_rate   ? static_cast<double>(total - done) / rate
                                              : -1;
    line += "  " + frontend::TimeLeftText(seconds_left);
  } else {
    line += " " + std::to_string(done) + " bytes";
    line += "  " + (have_rate ? frontend::RateText(rate) : std::string("-- B/s"));
  }
  return line;
}

ProgressBar::ProgressBar(std::ostream& out, std::string label, int64_t total)
    : out_(out), label_(std::move(label)), total_(total), start_(Clock::now()) {}

void ProgressBar::Update(int64_t done) {
  if (finished_) return;
  // Stored before the time check, so Finish still shows the last count when this redraw is
  // skipped.
  done_ = done;
  if (drawn_ && Clock::now() - last_draw_ < kRedrawInterval) return;
  Draw();
}

void ProgressBar::SetLabel(std::string label) {
  label_ = std::move(label);
  if (!finished_) Draw();
}

void ProgressBar::Interrupt() {
  if (!drawn_ || finished_) return;
  out_ << '\r' << std::string(last_width_, ' ') << '\r' << std::flush;
  last_width_ = 0;
  // Lets the next Update draw without waiting out the interval.
  drawn_ = false;
}

void ProgressBar::Finish() {
  if (finished_) return;
  Draw();
  out_ << '\n' << std::flush;
  finished_ = true;
}

void ProgressBar::Draw() {
  const auto now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string line = FormatProgressLine(label_, done_, total_, elapsed);
  // Blank out what a longer earlier line left behind.
  const size_t width = line.size();
  if (width < last_width_) line += std::string(last_width_ - width, ' ');
  last_width_ = width;
  out_ << '\r' << line << std::flush;
  last_draw_ = now;
  drawn_ = true;
}

}  // namespace cli
