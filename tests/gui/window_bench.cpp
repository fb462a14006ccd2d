// Measures the window while a copy runs over a far end paced as a cable: how long an
// uncovered area takes to be painted and a menu to open (medians of samples taken every
// half second), and how long Abort takes to end the copy. Not a test; prints one line:
//   window_bench BAUD [SECONDS]
// (a 200 KiB file is copied to this computer; Abort is pressed after SECONDS, default 10).
// Runs under a virtual display or QT_QPA_PLATFORM=offscreen.
#include <QElapsedTimer>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "parlane_rig.h"

namespace {

// Counts the paints of a widget.
class Paints : public QObject {
 public:
  explicit Paints(QWidget* w) : w_(w) { w->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == w_ && event->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  QWidget* w_;
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds until done() holds, the events handled meanwhile.
double WaitMs(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

int Bench(uint32_t baud, int seconds) {
  rig::Rig r("window-bench", rig::Rig::Drive::Empty);
  rig::Put(r.drive / "BIG.BIN", rig::RandomBytes(200 * 1024, 7));
  r.StartFarEnd();
  r.Open();
  r.window->Settings().SaveOnExit = false;
  r.OpenPacedAtRoot(baud);
  TParlane& w = *r.window;
  r.Refresh();
  r.SelectRemote({"BIG.BIN"});
  std::vector<double> repaint, menu;
  double abort_ms = -1;
  bool started = false;
  QElapsedTimer since_start, abort_clock;
  QTimer probe;
  Paints paints(r.LocalDir()->viewport());
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!w.TransferRunning()) return;
    if (!started) {
      started = true;
      since_start.start();
    }
    if (since_start.elapsed() >= seconds * 1000) {
      // Timed to the end of the copy command, which runs below this handler.
      probe.stop();
      abort_clock.start();
      r.AbortButton()->click();
      return;
    }
    // An area uncovered: the local directory list is asked to paint again.
    const int before = paints.count;
    r.LocalDir()->viewport()->update();
    repaint.push_back(WaitMs([&] { return paints.count > before; }));
    // The File menu opened and shown.
    r.File1()->popup(w.mapToGlobal(QPoint(10, 10)));
    menu.push_back(WaitMs([&] { return r.File1()->isVisible(); }));
    r.File1()->hide();
  });
  probe.start(500);
  r.btn2Local()->click();
  if (abort_clock.isValid()) abort_ms = static_cast<double>(abort_clock.nsecsElapsed()) / 1e6;
  std::printf("baud %u: repaint median %.1f ms, menu median %.1f ms (%zu samples), Abort %.0f ms\n",
              baud, Median(repaint), Median(menu), repaint.size(), abort_ms);
  r.Close();
  return abort_ms >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: window_bench BAUD [SECONDS]\n");
    return 2;
  }
  return Bench(static_cast<uint32_t>(std::atoi(argv[1])), argc == 3 ? std::atoi(argv[2]) : 10);
}
