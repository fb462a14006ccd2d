// The about box as splash and from the Help menu, the timer that ends the splash, and the
// help pages.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>

#include "about1.h"
#include "help1.h"
#include "parlane_rig.h"
#include "string_table.h"

using rig::Rig;

// Checks the box and the help window through the menu actions and the timer of a main window that
// is opened afresh for each test. The fixture publishes its own box through the global AboutBox,
// so a menu action or a tick in the window can be checked on that same object. Tests that need the
// tick restart the timer at zero and let the event loop run until it is inactive. The last test
// works on the help pages' HTML in the Qt resources instead.
class AboutTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<Rig> r;
  std::unique_ptr<TAboutBox> about;

 private slots:
  void init() {
    r = std::make_unique<Rig>(QTest::currentTestFunction());
    about = std::make_unique<TAboutBox>();
    AboutBox = about.get();
    r->Open();
    r->window->Settings().SaveOnExit = false;
  }
  void cleanup() {
    // The window goes first, while AboutBox still points to a live box; the pointer is cleared
    // before the box itself is destroyed, so it never dangles.
    r.reset();
    AboutBox = nullptr;
    about.reset();
  }

  void labelsComeFromTheStringTable() {
    // The array order is the string table order: id 1 is ProductName and id 6 is Email, hence the
    // index id - 1.
    QLabel* labels[] = {about->ProductName, about->Version,  about->Copyright,
                        about->Copyright2,  about->Comments, about->Email};
    for (int id = 1; id <= 6; ++id) {
      QCOMPARE(labels[id - 1]->text(), QString::fromStdString(filer::LoadStr(id)));
      // One size of type for the whole box.
      QCOMPARE(labels[id - 1]->font().pointSize(), labels[0]->font().pointSize());
    }
    QCOMPARE(about->ProductName->text(), QString("Parlane"));
    QCOMPARE(about->Version->text(), QString("Version 1.2"));
    QCOMPARE(about->windowTitle(), QString("About"));
    QVERIFY(about->windowFlags() & Qt::WindowStaysOnTopHint);
  }

  void timerRunsFromCreationAndTicksOnce() {
    QVERIFY(r->Timer1()->isActive());
    QCOMPARE(r->Timer1()->interval(), 10000);
    about->show();
    // Restarting with 0 replaces the 10000 ms interval, so the tick comes on the next pass of the
    // event loop, which QTRY_VERIFY runs. The interval has to be checked before this.
    r->Timer1()->start(0);
    QTRY_VERIFY(!r->Timer1()->isActive());
    QVERIFY(!about->isVisible());
    QVERIFY(!r->Timer1()->isActive());
    // Opened later, the box stays until OK.
    r->About1()->trigger();
    QVERIFY(about->isVisible());
    about->OKButton->click();
    QVERIFY(!about->isVisible());
    // Closing only hides: it can be shown again.
    r->About1()->trigger();
    QVERIFY(about->isVisible());
  }

  void splashClosedWithOkStaysClosed() {
    about->show();
    about->OKButton->click();
    QVERIFY(!about->isVisible());
    // The box is already hidden here; the tick must not bring it back.
    r->Timer1()->start(0);
    QTRY_VERIFY(!r->Timer1()->isActive());
    QVERIFY(!about->isVisible());
    QVERIFY(!r->Timer1()->isActive());
  }

  void aboutOpenedBeforeTheTickIsHiddenByIt() {
    r->About1()->trigger();
    QVERIFY(about->isVisible());
    // The main window stays usable meanwhile.
    QVERIFY(!about->isModal());
    r->Timer1()->start(0);
    QTRY_VERIFY(!r->Timer1()->isActive());
    QVERIFY(!about->isVisible());
  }

  void helpOpensTheContents() {
    QCOMPARE(r->HelpContents1()->shortcut(), QKeySequence(Qt::Key_F1));
    r->HelpContents1()->trigger();
    THelpWindow* help = HelpWindow();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->CurrentPage(), QUrl("qrc:/help/index.html"));
    QVERIFY(help->Browser->toPlainText().contains("Contents"));
    QCOMPARE(HelpTopicPage("PropertiesHelp"), QUrl("qrc:/help/properties.html"));
    QVERIFY(HelpTopicPage("NoSuchTopic").isEmpty());
  }

  // Every page reached from the contents loads, and every link on it leads to a page
  // that exists.
  void helpPagesLinkToPagesThatExist() {
    QStringList todo = {"index.html"};
    QSet<QString> seen;
    // The capture stops at a quote or '#', so "properties.html#top" yields "properties.html", and
    // a link that is only "#top" does not match.
    const QRegularExpression href("href=\"([^\"#]+)");
    while (!todo.isEmpty()) {
      const QString page = todo.takeFirst();
      // Pages may link back to each other; without this check the loop would not end.
      if (seen.contains(page)) continue;
      seen.insert(page);
      QFile file(":/help/" + page);
      QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable("missing help page " + page));
      const QString html = QString::fromUtf8(file.readAll());
      QVERIFY2(html.contains("<h1>"), qPrintable(page));
      for (auto m = href.globalMatch(html); m.hasNext();) todo << m.next().captured(1);
    }
    QVERIFY(seen.contains("properties.html"));
    QVERIFY(seen.size() >= 8);
  }
};

PARLANE_TEST_MAIN(AboutTest)
#include "tst_about.moc"
