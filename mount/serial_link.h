// The one link of a mount: a TFiler behind one lock, so that however many threads the
// file system's loop runs, one request at a time goes out on the line. A failure of the
// link marks it down and is passed on as LinkDown; the next use connects again, so a
// cable that was pulled and plugged back in needs no remount.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "filer.h"
#include "link_settings.h"
#include "search_check.h"

namespace mount {

// The link failed (a port error, a silent or garbled far end); the text says how, and
// reason() why in the system's words when it is known (a device that cannot be opened:
// "/dev/ttyUSB0: No such file or directory"), as the command line shows it.
class LinkDown : public std::runtime_error {
 public:
  explicit LinkDown(const filer::ELinkError& e)
      : std::runtime_error(e.what()), reason_(ReasonOf(e)) {}
  const std::string& reason() const { return reason_; }

 private:
  static std::string ReasonOf(const filer::ELinkError& e) {
    const auto* filer_error = dynamic_cast<const filer::EFilerException*>(&e);
    return filer_error ? filer_error->reason() : std::string();
  }
  std::string reason_;
};

// The port, devices, speed and trace of the mount's link, as every front end takes them.
using LinkSettings = frontend::LinkSettings;

class SerialLink {
 public:
  // Starts the trace when the settings ask for one; raises EInOutError when its file
  // cannot be created.
  explicit SerialLink(LinkSettings settings);
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Runs work(filer) alone on the line, on a connected link: connects first when the link
  // is down. A failure of the link, in connecting or in work, closes the port and raises
  // LinkDown; other exceptions of work (a search the palmtop answered as failed among
  // them) pass through with the link left up.
  template <class Work>
  auto Run(Work&& work) -> decltype(work(std::declval<filer::TFiler&>())) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto started = std::chrono::steady_clock::now();
    struct Count {
      SerialLink& link;
      std::chrono::steady_clock::time_point started;
      ~Count() {
        link.busy_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
      }
    } count{*this, started};
    try {
      ConnectIfDown();
      auto done = [&] { ++successes_; };
      if constexpr (std::is_void_v<decltype(work(filer_))>) {
        work(filer_);
        done();
      } else {
        auto result = work(filer_);
        done();
        return result;
      }
    } catch (const filer::ESearchFailed&) {
      throw;  // the palmtop answered: the link is up
    } catch (const filer::ELinkError& e) {
      MarkDown();
      throw LinkDown(e);
    }
  }

  // The time the line has been in use so far, for the listings' age (listing_cache.h).
  std::chrono::steady_clock::duration BusyTime() const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(busy_ns_.load()));
  }
  // How often work ran to its end, so far.
  uint64_t Successes() const { return successes_.load(); }

  // Says goodbye to a live link and closes the port. Raises LinkDown when the goodbye
  // fails (the port is closed all the same).
  void Close();

  // The code page the link reads and writes the palmtop's names in; fixed for the mount.
  const filer::TCodePage& CodePage() const { return settings_.code_page; }

 private:
  void ConnectIfDown();
  void MarkDown();

  std::mutex mutex_;
  LinkSettings settings_;
  filer::TFiler filer_;
  bool configured_ = false;  // SetPortParams has run once
  std::atomic<int64_t> busy_ns_{0};
  std::atomic<uint64_t> successes_{0};
};

}  // namespace mount
