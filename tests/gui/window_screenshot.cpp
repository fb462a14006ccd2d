// Draws the main window at a given size, connected to the far end over a pseudo-terminal
// with a small sample drive, after one copy each way, with the transfer log open, and
// saves the picture:
//   window_screenshot OUT.png [WIDTH HEIGHT]
// Runs under a virtual display or QT_QPA_PLATFORM=offscreen.
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "parlane_rig.h"
#include "transfer_log.h"

namespace {

int Shoot(const QString& out, QSize size) {
  rig::Rig r("screenshot");
  for (const char* name : {"AUTOEXEC.BAT", "CONFIG.SYS", "LETTER.DOC", "BUDGET.WK1"})
    rig::Put(r.drive / name, rig::RandomBytes(3000 + std::strlen(name) * 997, 1));
  rig::Put(r.local / "notes.txt", std::string(20000, 'n'));
  rig::Put(r.local / "photo.jpg", rig::RandomBytes(52000, 2));
  TParlane& w = r.OpenOnLocal();
  w.resize(size);
  r.ConnectToRoot();
  r.Refresh();
  r.SelectRemote({"LETTER.DOC"});
  r.Find<QPushButton>("btn2Local")->click();
  r.Refresh();
  r.SelectLocal({"notes.txt"});
  r.Find<QPushButton>("btn2Remote")->click();
  r.Find<TTransferLog>("TransferLog")->show();
  w.resize(size);  // the log takes its room inside the size asked for
  QCoreApplication::processEvents();
  const bool saved = w.grab().save(out);
  r.Close();
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: window_screenshot OUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  const QSize size = argc == 4 ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : QSize(1200, 800);
  // Absolute before the window moves the current directory to its local pane.
  return Shoot(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), size);
}
