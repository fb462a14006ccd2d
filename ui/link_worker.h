// The one owner of the palmtop link in the window. The TFiler lives with a thread of its
// own and every exchange with the palmtop runs there; the core runs on it unchanged and
// knows nothing of the thread. The window hands the worker a job and goes on handling its
// own events (painting, menus, Help, the transfer log, the local pane) until the job's
// result comes back as a queued call; progress and entries come back the same way, in the
// order the job sent them. The window never waits on the line itself.
//
// Abort sets the core's stop request: a transfer stops at the end of the block in hand,
// and a wait inside a block ends within the stop request's grace (half a second) with
// EStopped, which Run raises on the window's thread as any failure of the job.
#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "filer.h"

class TLinkWorker : public QObject {
  Q_OBJECT
 public:
  explicit TLinkWorker(QObject* parent = nullptr);
  // Ends the link's thread; the TFiler goes with the worker (its destruction says goodbye
  // to a live link and closes the port).
  ~TLinkWorker() override;

  TLinkWorker(const TLinkWorker&) = delete;
  TLinkWorker& operator=(const TLinkWorker&) = delete;

  // Runs job(filer) on the link's thread and returns its result once it has ended, the
  // window's events handled meanwhile; raises on the window's thread what the job raised.
  // One job at a time: the window disables every command that needs the link while one
  // runs (Busy), so a job never starts inside another.
  template <typename Fn>
  auto Run(Fn&& job) -> std::invoke_result_t<Fn&, filer::TFiler&> {
    using Result = std::invoke_result_t<Fn&, filer::TFiler&>;
    if constexpr (std::is_void_v<Result>) {
      Execute([&] { job(*filer_); });
    } else {
      std::optional<Result> result;
      Execute([&] { result.emplace(job(*filer_)); });
      return std::move(*result);
    }
  }

  // Starts job(filer) on the link's thread and returns at once; done runs on the window's
  // thread once it has ended (with the failure's text, empty when none). Busy meanwhile, so
  // that no command on the link starts: a link put right after Abort, while the palmtop
  // still sends the rest of a block, costs the window no wait.
  void Detach(std::function<void(filer::TFiler&)> job, std::function<void(std::string)> done);
  // Handles the window's events until no job runs.
  void WaitIdle();

  // True while a job runs.
  bool Busy() const { return busy_; }

  // From a job: fn runs on the window's thread, after what the job posted before it and
  // before Run returns.
  void Post(std::function<void()> fn);

  // The window's Abort: the job in hand stops at its next abort poll, or when a wait of
  // the line has outlasted the stop request's grace; a job of the same command started
  // later stops at once.
  void Abort();
  // The abort poll of a job (any thread): true once Abort was pressed during the command
  // in hand, until ClearAbort.
  bool AbortRequested() const { return abort_.load(); }
  // A new command starts: an earlier Abort no longer counts.
  void ClearAbort();

  // The link object, for the window's thread while no job runs (settings, link state)
  // and for a job on the link's thread.
  filer::TFiler& Filer() { return *filer_; }
  const filer::TFiler& Filer() const { return *filer_; }

 signals:
  // A job started (true) or ended (false).
  void BusyChanged(bool busy);

 private:
  void Execute(const std::function<void()>& job);

  QThread thread_;
  QObject* on_link_ = nullptr;  // lives on the link's thread: jobs are queued to it
  std::unique_ptr<filer::TFiler> filer_;
  bool busy_ = false;
  std::atomic<bool> abort_{false};
};
