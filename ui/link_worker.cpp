#include "link_worker.h"

#include <QCoreApplication>
#include <csignal>

#include "stop_request.h"

namespace {

// The number the stop request carries for the window's Abort: the user's wish to stop,
// as Ctrl-C is on a terminal.
constexpr int kStopByUser = SIGINT;

}  // namespace

TLinkWorker::TLinkWorker(QObject* parent)
    : QObject(parent), on_link_(new QObject), filer_(std::make_unique<filer::TFiler>()) {
  thread_.setObjectName("Link");
  on_link_->moveToThread(&thread_);
  thread_.start();
}

TLinkWorker::~TLinkWorker() {
  thread_.quit();
  thread_.wait();
  delete on_link_;
}

void TLinkWorker::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void TLinkWorker::Abort() {
  abort_ = true;
  if (busy_) filer::RequestStop(kStopByUser);
}

void TLinkWorker::ClearAbort() { abort_ = false; }

void TLinkWorker::Detach(std::function<void(filer::TFiler&)> job,
                         std::function<void(std::string)> done) {
  if (busy_) throw std::logic_error("The link is busy");
  busy_ = true;
  filer::ClearStopRequest();
  emit BusyChanged(true);
  QMetaObject::invokeMethod(
      on_link_,
      [this, job = std::move(job), done = std::move(done)] {
        std::string failure;
        try {
          job(*filer_);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        Post([this, done, failure] {
          busy_ = false;
          emit BusyChanged(false);
          if (done) done(failure);
        });
      },
      Qt::QueuedConnection);
}

void TLinkWorker::WaitIdle() {
  while (busy_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TLinkWorker::Execute(const std::function<void()>& job) {
  if (busy_) throw std::logic_error("The link is busy");
  busy_ = true;
  filer::ClearStopRequest();
  // Abort pressed between two jobs of one command stops the next one at once.
  if (abort_) filer::RequestStop(kStopByUser);
  emit BusyChanged(true);
  std::exception_ptr failure;
  bool done = false;
  QMetaObject::invokeMethod(
      on_link_,
      [&] {
        try {
          job();
        } catch (...) {
          failure = std::current_exception();
        }
        // Queued behind everything the job posted, so that its progress is all shown
        // before Run returns.
        Post([&done] { done = true; });
      },
      Qt::QueuedConnection);
  // Not a QEventLoop: a quit of the application (which ends every loop at once) must not
  // end this wait before the job has.
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // A stop request belongs to the job it stopped.
  filer::ClearStopRequest();
  busy_ = false;
  emit BusyChanged(false);
  if (failure) std::rethrow_exception(failure);
}
