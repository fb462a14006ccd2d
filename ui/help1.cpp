/*
 * Keeps a single help window alive across owners and shows pages bundled as Qt resources. A topic
 * name is turned into a page address, and ShowHelpPage then creates or re-parents the window,
 * loads the page and brings the window forward. When a dialog that owns the window finishes,
 * Rehome hands it back to the main window.
 */
#include "help1.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QUrl kContents("qrc:/help/index.html");
// Becomes null by itself when the window is destroyed along with its parent, so the next request
// builds a new one.
QPointer<THelpWindow> g_help;

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle("Parlane Help");
  resize(560, 480);
  Browser = new QTextBrowser(this);
  Browser->setObjectName("HelpBrowser");
  Browser->setOpenLinks(true);
  ContentsButton = new QPushButton("&Contents", this);
  ContentsButton->setObjectName("ContentsButton");
  BackButton = new QPushButton("&Back", this);
  BackButton->setObjectName("BackButton");
  BackButton->setEnabled(false);
  auto* close = new QPushButton("Close", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ContentsButton);
  buttons->addWidget(BackButton);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(Browser);
  connect(ContentsButton, &QPushButton::clicked, this, [this] { ShowPage(kContents); });
  connect(BackButton, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  // The browser's history drives the button: it starts disabled and is enabled only while there is
  // a page to go back to.
  connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void THelpWindow::ShowPage(const QUrl& page) { Browser->setSource(page); }

QUrl THelpWindow::CurrentPage() const { return Browser->source(); }

QUrl HelpTopicPage(const QString& topic) {
  static const QMap<QString, QString> kTopics = {
      {"Contents", "index.html"},    {"PropertiesHelp", "properties.html"},
      {"MainWindow", "window.html"}, {"RemotePane", "remote.html"},
      {"Copying", "copying.html"},   {"FileCommands", "files.html"},
  };
  // The lookup is exact and case-sensitive: "Copying" gives qrc:/help/copying.html, while
  // "copying" finds nothing and gives an empty URL, which ShowHelpPage replaces with the contents
  // page.
  const QString page = kTopics.value(topic);
  return page.isEmpty() ? QUrl() : QUrl("qrc:/help/" + page);
}

namespace {

// The main window, which keeps the help window once a dialog that borrowed it has closed.
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Parlane") return w;
  return nullptr;
}

void Rehome() {
  if (!g_help || g_help->parentWidget() == MainWindow()) return;
  // Changing the parent hides a widget, so visibility is read beforehand and restored afterwards;
  // a help window the user has already closed stays closed.
  const bool shown = g_help->isVisible();
  g_help->setParent(MainWindow(), Qt::Window);
  if (shown) g_help->show();
}

}  // namespace

THelpWindow* ShowHelpPage(const QUrl& page, QWidget* owner) {
  if (!g_help) {
    g_help = new THelpWindow(owner);
  } else if (g_help->parentWidget() != owner) {
    g_help->setParent(owner, Qt::Window);
  }
  // A modal dialog blocks every window but its own; the help window belongs to it while
  // it is open, and goes back to the main window when it closes.
  if (auto* dialog = qobject_cast<QDialog*>(owner))
    QObject::connect(dialog, &QDialog::finished, g_help.data(), [] { Rehome(); });
  g_help->ShowPage(page.isEmpty() ? kContents : page);
  g_help->show();
  g_help->raise();
  g_help->activateWindow();
  return g_help;
}

THelpWindow* ShowHelpTopic(const QString& topic, QWidget* owner) {
  return ShowHelpPage(HelpTopicPage(topic), owner);
}

THelpWindow* HelpWindow() { return g_help; }
