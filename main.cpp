// The program entry: creates the four forms in order, shows the splash, runs the event
// loop, and destroys the forms in reverse order when the loop has ended.
#include <QWidget>
#include <csignal>
#include <memory>

#include "about1.h"
#include "application.h"
#include "main1.h"
#include "misc1.h"
#include "prop1.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and the copy with it) instead of ending the
  // program.
  std::signal(SIGXFSZ, SIG_IGN);
  // 1. The application object and its title.
  TApplication app(argc, argv);
  // 2. The main window, not shown yet; its creation reads the settings and opens the port.
  auto parlane = std::make_unique<TParlane>();
  // 3. The about box, shown at once as the splash.
  auto about = std::make_unique<TAboutBox>();
  AboutBox = about.get();
  AboutBox->show();
  AboutBox->repaint();
  TApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // 4., 5. The two dialogs.
  auto misc = std::make_unique<TMisc2Dlg>();
  Misc2Dlg = misc.get();
  auto properties = std::make_unique<TPropertiesDlg>();
  PropertiesDlg = properties.get();
  // 6. The main window is shown (the automatic connection runs here), then the loop.
  parlane->show();
  // The splash stays above the main window also where no window manager keeps it on top.
  if (AboutBox->isVisible()) AboutBox->raise();
  const int result = TApplication::Exec();
  // 7. The forms go in the reverse order of their creation.
  PropertiesDlg = nullptr;
  properties.reset();
  Misc2Dlg = nullptr;
  misc.reset();
  AboutBox = nullptr;
  about.reset();
  parlane.reset();
  return result;
}
