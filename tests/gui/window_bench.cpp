// Measures the window while a copy runs through the cable simulator to the far end: how long an
// uncovered area takes to be painted and a menu to open (medians of samples taken every
// half second), and how long Abort takes to end the copy; or how long the window takes to
// copy a file against the command line's copy of the same file over the same far end.
// Not a test; prints one line:
//   window_bench BAUD [SECONDS]
// (a 200 KiB file is copied to this computer; Abort is pressed after SECONDS, default 10)
//   window_bench --copy get|put BAUD [KIB]
// (a file of KIB KiB, default 200, copied by the window, then by parlane-cli, through the
// paced cable simulator).
// Runs under a virtual display or QT_QPA_PLATFORM=offscreen.
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cable.h"
#include "parlane_rig.h"

namespace fs = std::filesystem;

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

// The window's speed setting is the paced line's, as the command line's --baud is: the
// link's time-outs follow it (at the default 38400 bit/s a block paced at 9600 would
// outlast the wait for it).
bool SetSpeed(rig::Rig& r, uint32_t baud) {
  const auto speed = std::find(filer::BaudTable.begin(), filer::BaudTable.end(), baud);
  if (speed == filer::BaudTable.end()) {
    std::fprintf(stderr, "window_bench: %u bit/s is not a speed of the link\n", baud);
    return false;
  }
  r.WriteIni("[Settings]\nBaudRate=" + std::to_string(speed - filer::BaudTable.begin()) + "\n");
  return true;
}

// The far end behind the cable simulator, paced both ways at baud bit/s (so that a put is
// paced as a get is), and the window connected to it at the root of C:. The cable lasts
// as long as what is returned.
std::unique_ptr<cable::Cable> OpenOverCable(rig::Rig& r, uint32_t baud) {
  cable::Options line;
  line.link_a = r.link;
  line.link_b = (r.root / "far-end").string();
  line.baud = baud;
  auto wire = std::make_unique<cable::Cable>(line);
  wire->Start();
  palmsim::Options far_end;
  far_end.drives['C'] = r.drive.string();
  far_end.baud = baud;
  far_end.record_requests = false;
  r.sim = std::make_unique<palmsim::Simulator>(far_end);
  r.sim->StartDevice(wire->DeviceB());
  r.Open();
  r.window->Settings().SaveOnExit = false;
  r.LocalDir()->SetDirectory(QString::fromStdString(r.local.string()));
  r.ConnectToRoot();
  return wire;
}

int Bench(uint32_t baud, int seconds) {
  rig::Rig r("window-bench", rig::Rig::Drive::Empty);
  rig::Put(r.drive / "BIG.BIN", rig::RandomBytes(200 * 1024, 7));
  if (!SetSpeed(r, baud)) return 2;
  const std::unique_ptr<cable::Cable> wire = OpenOverCable(r, baud);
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

// Seconds parlane-cli takes for args over the far end's line, or -1 when it fails.
double CliSeconds(const rig::Rig& r, uint32_t baud, const QStringList& args) {
  QProcess cli;
  cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  cli.start(PARLANE_CLI, QStringList{"--device", QString::fromStdString(r.link), "--baud",
                                     QString::number(baud)} +
                             args);
  if (!cli.waitForFinished(-1) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
    return -1;
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// The window's copy of one file (the command, from the click to its end, the link already
// connected) against parlane-cli's (connect, copy, hang up) of the same file over the same
// line, paced as a cable both ways (tools/cable). A ping (connect and hang up) is the
// command line's cost beyond the copy.
int CopyBench(bool get, uint32_t baud, int kib) {
  rig::Rig r("window-copy-bench", rig::Rig::Drive::Empty);
  const std::string data = rig::RandomBytes(static_cast<size_t>(kib) * 1024, 9);
  if (get)
    rig::Put(r.drive / "BIG.BIN", data);
  else
    rig::WriteFile(r.local / "BIG.BIN", data);
  if (!SetSpeed(r, baud)) return 2;
  const std::unique_ptr<cable::Cable> wire = OpenOverCable(r, baud);
  TParlane& w = *r.window;
  r.Refresh();
  get ? r.SelectRemote({"BIG.BIN"}) : r.SelectLocal({"BIG.BIN"});
  QElapsedTimer clock;
  clock.start();
  (get ? r.btn2Local() : r.btn2Remote())->click();
  const double window_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  QString outcome = w.MessageText();
  if (!r.boxes.isEmpty()) outcome += " | " + r.boxes.join(" | ");
  const fs::path copied = get ? r.local / "BIG.BIN" : r.drive / "BIG.BIN";
  const bool window_ok = rig::ReadFile(copied) == data;
  r.Close();  // the window hangs up
  fs::remove(copied);

  const double ping_s = CliSeconds(r, baud, {"ping"});
  const std::string cli_copy = (r.local / (get ? "CLI.BIN" : "BIG.BIN")).string();
  const double cli_s =
      get ? CliSeconds(r, baud, {"get", "C:\\BIG.BIN", QString::fromStdString(cli_copy)})
          : CliSeconds(r, baud, {"put", QString::fromStdString(cli_copy), "C:\\"});
  const bool cli_ok = rig::ReadFile(get ? fs::path(cli_copy) : r.drive / "BIG.BIN") == data;
  std::printf(
      "%s %d KiB at %u bit/s: window %.2f s (%s), parlane-cli %.2f s, ping %.2f s; "
      "window / cli %.4f, window / (cli - ping) %.4f\n",
      get ? "get" : "put", kib, baud, window_s, qPrintable(outcome), cli_s, ping_s,
      window_s / cli_s, window_s / (cli_s - ping_s));
  if (!window_ok || !cli_ok || cli_s < 0 || ping_s < 0) {
    std::fprintf(stderr, "window_bench: a copy failed (window %s, cli %s)\n",
                 window_ok ? "ok" : "wrong", cli_ok && cli_s >= 0 ? "ok" : "wrong");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc >= 4 && std::string(argv[1]) == "--copy" &&
      (std::string(argv[2]) == "get" || std::string(argv[2]) == "put") && argc <= 5)
    return CopyBench(std::string(argv[2]) == "get", static_cast<uint32_t>(std::atoi(argv[3])),
                     argc == 5 ? std::atoi(argv[4]) : 200);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr,
                 "usage: window_bench BAUD [SECONDS]\n"
                 "       window_bench --copy get|put BAUD [KIB]\n");
    return 2;
  }
  return Bench(static_cast<uint32_t>(std::atoi(argv[1])), argc == 3 ? std::atoi(argv[2]) : 10);
}
