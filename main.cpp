// The program entry: creates the four forms in order, shows the splash, runs the event
// loop, and destroys the forms in reverse order when the loop has ended. --help and
// --version are answered before anything else is made.
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "about1.h"
#include "application.h"
#include "main1.h"
#include "misc1.h"
#include "prop1.h"
#include "version.h"
#include "window_command_line.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and the copy with it) instead of ending the
  // program.
  std::signal(SIGXFSZ, SIG_IGN);
  switch (cmdline::ReadWindowCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
    case cmdline::WindowRequest::kHelp:
      std::fputs(cmdline::WindowUsage().c_str(), stdout);
      return 0;
    case cmdline::WindowRequest::kVersion:
      std::fputs(cmdline::VersionText("parlane").c_str(), stdout);
      return 0;
    case cmdline::WindowRequest::kRun:
      break;
  }
  // 1. The application object and its title. Qt takes its own options out of argv here;
  // whatever is left is not an option of this program.
  TApplication app(argc, argv);
  if (argc > 1) {
    std::fprintf(stderr,
                 "parlane: unknown option or argument %s\nRun 'parlane --help' for the usage.\n",
                 argv[1]);
    return 2;
  }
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
