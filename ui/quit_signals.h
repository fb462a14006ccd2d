// Turns SIGTERM, SIGHUP and SIGINT into a call from the event loop, so that the program
// can end as its Exit command does (the copy stopped and its temporary file removed, the
// link hung up, the settings saved) instead of dying on the spot. The handler only writes
// the signal's number into a pipe, the one thing a handler may safely do; a notifier on
// the pipe's other end reads it back in the event loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

class TQuitSignals : public QObject {
 public:
  // Installs the handlers; on_signal runs in the event loop with the signal's number.
  // One object at a time.
  explicit TQuitSignals(std::function<void(int signal_number)> on_signal,
                        QObject* parent = nullptr);
  // Puts the earlier handlers back and closes the pipe.
  ~TQuitSignals() override;

  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  void ReadPipe();

  std::function<void(int)> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
