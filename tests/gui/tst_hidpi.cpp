// The window on a screen of twice the usual density (a scale factor of 2): the program's
// own icon and the images of its lists and buttons come as pixmaps of twice their logical
// size, so that nothing is drawn blown up from a small picture.
#include <QLabel>

#include "about1.h"
#include "parlane_rig.h"

using rig::Rig;

class HiDpiTest : public QObject {
  Q_OBJECT

  // Whether icon gives for size on a screen of ratio dpr a pixmap of that ratio, as many
  // device pixels wide or high as size asks for (a picture keeps its aspect).
  static bool DrawnAt(const QIcon& icon, QSize size, qreal dpr) {
    const QPixmap pixmap = icon.pixmap(size, dpr);
    const QSize device = size * dpr;
    return pixmap.devicePixelRatio() == dpr &&
           (pixmap.width() == device.width() || pixmap.height() == device.height()) &&
           pixmap.width() <= device.width() && pixmap.height() <= device.height();
  }

 private slots:
  void iconsAreDrawnAtTwiceTheirSize() {
    Rig r("hidpi");
    rig::Put(r.local / "A.TXT", "a");
    TParlane& w = r.OpenOnLocal();
    const qreal dpr = w.devicePixelRatio();
    QCOMPARE(dpr, 2.0);

    TAboutBox about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QPixmap picture = about.ProgramIcon->pixmap();
    QCOMPARE(picture.size(), about.ProgramIcon->size() * 2);
    QCOMPARE(picture.devicePixelRatio(), dpr);

    // The window icon at the sizes a task bar and a title bar ask for.
    for (int side : {16, 32, 48, 64})
      QVERIFY2(DrawnAt(w.windowIcon(), QSize(side, side), dpr), qPrintable(QString::number(side)));

    const QSize row = r.RemoteFiles()->iconSize();
    QCOMPARE(row.width(), row.height());
    for (const QIcon& image : rig::Find<TRemotePane>(w, "RemotePane")->Images())
      QVERIFY(DrawnAt(image, row, dpr));
    // And the local pane's rows.
    QVERIFY(DrawnAt(r.LocalFiles()->topLevelItem(0)->icon(0), r.LocalFiles()->iconSize(), dpr));
    QVERIFY(DrawnAt(r.LocalDir()->item(0)->icon(), r.LocalDir()->iconSize(), dpr));
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(r.btnExit()), static_cast<QAbstractButton*>(r.btnConnect()),
          static_cast<QAbstractButton*>(r.btn2Remote())})
      QVERIFY2(DrawnAt(button->icon(), button->iconSize(), dpr), qPrintable(button->objectName()));
  }
};

int main(int argc, char** argv) {
  // Before the application reads the screens.
  qputenv("QT_SCALE_FACTOR", "2");
  TApplication app(argc, argv);
  HiDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
