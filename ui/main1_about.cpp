// The splash's end, the about box and the help pages from the Help menu.
#include "about1.h"
#include "help1.h"
#include "main1.h"

void TParlane::Timer1Timer() {
  if (AboutBox && AboutBox->isVisible()) AboutBox->hide();
  Timer1->stop();
}

void TParlane::About1Click() {
  if (!AboutBox) return;
  AboutBox->show();
  AboutBox->raise();
  AboutBox->activateWindow();
}

void TParlane::HelpContents1Click() { ShowHelpPage(QUrl(HelpFile), this); }
