// The settings file as the window reads and writes it, and the properties dialog with its
// immediate effects on the link and the trace file.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>

#include "fake_dev.h"
#include "file_events.h"
#include "help1.h"
#include "ini_file.h"
#include "parlane_rig.h"
#include "platform_paths.h"
#include "prop1.h"

using rig::Rig;
namespace fs = std::filesystem;
// How the error box ends for a port whose device does not exist.
const QString NoSuchFile = ": No such file or directory.";

// Each test gets its own rig and dialog from init(). A typical test writes a settings file, opens
// the window, scripts the next showing of the dialog with Answer(), clicks the properties button,
// and then compares the settings, the state of the link, the error boxes and the files left on
// disk. The order matters: the settings file must be in place before the window opens, and
// Answer() must come before the click that shows the dialog.
class PropertiesTest : public QObject {
  Q_OBJECT
 private:
  // Owns the window under test through r->window, so references such as w end with it.
  std::unique_ptr<Rig> r;
  // Owns the dialog; the global PropertiesDlg only borrows this pointer between init() and
  // cleanup().
  std::unique_ptr<TPropertiesDlg> dlg;

  // Answers the next showing of the dialog: change runs on the loaded dialog, then OK or
  // Cancel. The loaded state is kept in loaded.
  struct Loaded {
    // -1 is no index a test expects, so a comparison with index 0 cannot pass when the dialog was
    // never shown.
    int port = -1, baud = -1;
    bool save = false, autoconnect = false, debug = false;
  } loaded;
  // Shows nothing itself: it installs a hook that stands in for the modal loop and stays until the
  // next Answer() or cleanup(). Locals that change captures by reference must therefore live
  // through the click that shows the dialog.
  void Answer(bool ok, std::function<void(TPropertiesDlg&)> change = {}) {
    // change is captured by value because the hook runs after Answer() has returned.
    TPropertiesDlg::ShowModalHook = [this, ok, change](TPropertiesDlg& d) {
      // Taken before change runs, so loaded holds what the window put into the dialog and not the
      // test's own edits.
      loaded = {d.PortCombo->currentIndex(), d.baudCombo->currentIndex(),
                d.SaveSettings->isChecked(), d.AutoConnect->isChecked(), d.DebugMode->isChecked()};
      // Tests that only press a button pass no change, and calling an empty std::function would
      // throw.
      if (change) change(d);
      return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
  }
  // Only names the file. It comes into being when tracing starts, which is why a test can check
  // that it does not exist.
  fs::path Trace() const { return r->root / "trace.out"; }
  // The trace file's name, after start-up has read it from the settings.
  void UseTrace() { r->window->Settings().DebugFileName = Trace().string(); }

 private slots:
  // Qt Test runs this before every test function and again for each data row, so no row sees the
  // settings or window of another.
  void init() {
    r = std::make_unique<Rig>(QTest::currentTestFunction());
    dlg = std::make_unique<TPropertiesDlg>();
    PropertiesDlg = dlg.get();
  }
  // Runs after failed tests too. The hook goes first, since it may hold references to locals of
  // the finished test. The rig and its window go next, while PropertiesDlg still points to a live
  // dialog; the pointer is cleared before the dialog is deleted.
  void cleanup() {
    TPropertiesDlg::ShowModalHook = nullptr;
    r.reset();
    PropertiesDlg = nullptr;
    dlg.reset();
  }

  // The columns after ini are the values expected in the window. The defaults are save on,
  // autoconnect off, port 0 and baud 5. Port and baud are indices, so port 2 means COM3.
  void settingsAsRead_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("autoconnect");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::newRow("no keys") << "[Settings]\n" << true << false << 0 << 5;
    QTest::newRow("all set") << "[Settings]\nSaveOnExit=0\nAutoConnect=1\nPort=2\nBaudRate=7\n"
                             << false << true << 2 << 7;
    QTest::newRow("names in any case") << "[SETTINGS]\nsaveonexit=0\nautoCONNECT=1\nport=1\n"
                                       << false << true << 1 << 5;
    QTest::newRow("empty values give the defaults")
        << "[Settings]\nSaveOnExit=\nAutoConnect=\nPort=\nBaudRate=\n"
        << true << false << 0 << 5;
    QTest::newRow("not numbers give the defaults")
        << "[Settings]\nSaveOnExit=no\nAutoConnect=yes\nPort=two\nBaudRate=5x\n"
        << true << false << 0 << 5;
    // Any number but zero counts as on, so -1 and +2 both give true, and a leading plus is
    // accepted for an index: +3 selects COM4.
    QTest::newRow("signed numbers") << "[Settings]\nSaveOnExit=-1\nAutoConnect=+2\nPort=+3\n"
                                    << true << true << 3 << 5;
    // 4 is one above the highest port index and -1 one below the lowest baud index; each falls
    // back to its own default.
    QTest::newRow("indices out of range give the defaults") << "[Settings]\nPort=4\nBaudRate=-1\n"
                                                            << true << false << 0 << 5;
    QTest::newRow("highest indices") << "[Settings]\nPort=3\nBaudRate=7\n"
                                     << true << false << 3 << 7;
    QTest::newRow("keys of another section") << "[Other]\nPort=2\n[Settings]\n"
                                             << true << false << 0 << 5;
  }
  void settingsAsRead() {
    QFETCH(QString, ini);
    QFETCH(bool, save);
    QFETCH(bool, autoconnect);
    QFETCH(int, port);
    QFETCH(int, baud);
    r->WriteIni(ini.toStdString());
    // COM1 to COM4 are all mapped to devices that do not exist, so any port index opens
    // nothing real.
    TParlane::PortDeviceDefaults[0] = r->missing + "1";
    TParlane& w = r->Open(false);
    QCOMPARE(w.Settings().SaveOnExit, save);
    QCOMPARE(w.Settings().AutoConnect, autoconnect);
    QCOMPARE(w.Settings().PortIndex, port);
    QCOMPARE(w.Settings().BaudIndex, baud);
    // The port opened at start-up is the one read.
    const QString com = QString::number(port + 1);
    // Port 2 in the file, for example, must give a box naming COM3 and the missing device whose
    // name ends in 3. Exactly one box is expected, also in the rows that turn AutoConnect on.
    QCOMPARE(r->boxes, QStringList({"Parlane|Cannot connect to COM" + com + ".\n" +
                                    QString::fromStdString(r->missing) + com + NoSuchFile}));
    // With this off, closing the window does not write the settings file, as
    // saveOnExitOffLeavesTheFileAlone checks.
    w.Settings().SaveOnExit = false;
  }

  // Whatever the settings file holds, the window starts with the defaults and works.
  void garbageSettingsGiveDefaultsAndAWorkingWindow() {
    std::string binary;
    // The step 7919 is odd, so the sequence passes through all 256 byte values before it repeats:
    // 13, 252, 235 and so on. The 4096 bytes hold each value 16 times, including NUL, carriage
    // return and line feed.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
    // The second case is a well-formed key whose value has 6 << 20, that is 6291456, digits. It
    // fits no integer type and must give port 0 like any other bad number.
    const std::string cases[] = {
        binary,
        "[Settings]\nPort=" + std::string(6 << 20, '9') + "\n",  // one huge line
        std::string("[Settings\nSaveOnExit\n=1\n\0\0[DebugSettings]DebugMode=1", 43),
    };
    for (const auto& contents : cases) {
      r->WriteIni(contents);
      r->StartFarEnd();
      TParlane& w = r->Open();
      QCOMPARE(w.Settings().PortIndex, 0);
      QCOMPARE(w.Settings().BaudIndex, 5);
      QCOMPARE(w.Settings().AutoConnect, false);
      QVERIFY(!w.LinkWorker().Filer().Tracing());
      QVERIFY(r->boxes.isEmpty());
      // Goes beyond the default values: the port opened from them must carry a real connection.
      r->Connect();
      w.Settings().SaveOnExit = false;
      // Destroys the window within the loop so that the next case starts a new one, which reads
      // the new file. The reference w is dead from here on.
      r->window.reset();
    }
  }

  // The Serial page shows the device behind the chosen port, with the machine's serial
  // devices to choose from. A device chosen for a port is that port's after OK, opens it
  // when it is the port in use, and is saved into [Ports]; Cancel keeps the old ones.
  void deviceOfEachPortIsChosenAndSaved() {
    testsupport::FakeDev dev(r->root / "dev");  // where the rig points the search
    // The adapter has to be offered first, because the lambda below picks it as index 0; the
    // comparison of offered confirms that order.
    dev.Terminal("ttyUSB0");
    dev.Terminal("ttyS1");
    const QString usb = QString::fromStdString(dev.Path("ttyUSB0"));
    r->StartFarEnd();
    TParlane& w = r->Open();
    QStringList offered, shown;
    // Collects the device shown for COM1, then for COM2, then for COM1 again. The third entry
    // shows that giving COM2 a new device has not touched the one shown for COM1.
    Answer(true, [&](TPropertiesDlg& d) {
      for (int i = 0; i < d.PortDevice->count(); ++i) offered << d.PortDevice->itemText(i);
      shown << d.PortDevice->currentText();
      d.PortCombo->setCurrentIndex(1);
      shown << d.PortDevice->currentText();
      d.PortDevice->setCurrentIndex(0);  // COM2 gets the adapter
      d.PortCombo->setCurrentIndex(0);   // and the port in use stays COM1
      shown << d.PortDevice->currentText();
    });
    r->btnProperties()->click();
    QCOMPARE(offered, QStringList({usb, QString::fromStdString(dev.Path("ttyS1"))}));
    const QString link = QString::fromStdString(r->link);
    QCOMPARE(shown, QStringList({link, QString::fromStdString(r->missing) + "2", link}));
    QCOMPARE(w.LinkWorker().Filer().PortDevices[1], usb.toStdString());
    QCOMPARE(w.LinkWorker().Filer().PortDevices[0], r->link);
    QVERIFY(r->boxes.isEmpty());
    r->SaveSettings1()->trigger();
    const std::string ini = rig::Slurp(r->IniPath());
    QVERIFY2(ini.find("[Ports]\nCOM2=" + usb.toStdString() + "\n") != std::string::npos,
             ini.c_str());
    QVERIFY2(ini.find("COM1=") == std::string::npos, ini.c_str());  // unchanged: not written

    // The click that follows must leave the device of COM1 as it was, although the edit field held
    // another path when Cancel was chosen.
    Answer(false, [&](TPropertiesDlg& d) { d.PortDevice->setEditText("/elsewhere"); });
    r->btnProperties()->click();
    QCOMPARE(w.LinkWorker().Filer().PortDevices[0], r->link);

    // A device typed for the port in use opens it at once.
    const QString gone = QString::fromStdString(r->missing) + "9";
    // The port index stays the same here, so the error box proves that a changed device alone is
    // enough to open the port again.
    Answer(true, [&](TPropertiesDlg& d) { d.PortDevice->setEditText(gone); });
    r->btnProperties()->click();
    QCOMPARE(r->boxes, QStringList({"Parlane|Cannot connect to COM1.\n" + gone + NoSuchFile}));
    w.Settings().SaveOnExit = false;
  }

  // The device row is whole on the Serial page, below the choices and clear of the memo.
  void deviceRowFitsOnTheSerialPage() {
    // The Serial page has to be the current one when the dialog is shown, so that its widgets have
    // been laid out before their geometry is read.
    dlg->PageControl1->setCurrentIndex(1);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QRect row = dlg->PortDevice->geometry();
    // QRect::bottom() is the last row inside the rectangle, so less than the height means fully
    // visible: a row at y 80 and 20 high ends at 99 and fits a page 100 high.
    QVERIFY2(row.bottom() < dlg->SerialSettings->height(),
             qPrintable(QString("%1 of %2").arg(row.bottom()).arg(dlg->SerialSettings->height())));
    QVERIFY(!row.intersects(dlg->Memo1->geometry()));
    QVERIFY(!row.intersects(dlg->baudCombo->geometry()));
    dlg->hide();
  }

  // Section and key are in lower case on purpose. Key com3 fills PortDevices[2], and Port=2
  // selects that same entry, which the link reports as port number 3.
  void portsSectionMapsTheDevices() {
    r->StartFarEnd();
    r->WriteIni("[ports]\ncom3=" + r->link + "\n[Settings]\nPort=2\n");
    TParlane& w = r->Open();
    QVERIFY(r->boxes.isEmpty());
    QCOMPARE(w.LinkWorker().Filer().PortDevices[2], r->link);
    QCOMPARE(w.LinkWorker().Filer().PortNumber, 3);
    r->Connect();
  }

  void saveSettingsWithNoFile() {
    r->StartFarEnd();
    TParlane& w = r->Open(false);
    const QString home = r->LocalDir()->Directory();
    w.Settings().SaveOnExit = false;
    w.Settings().AutoConnect = true;
    w.Settings().PortIndex = 3;
    w.Settings().BaudIndex = 1;
    // Makes the size differ from the one the window opened with, so Width and Height in the file
    // must come from the window as it is now.
    w.resize(w.size() + QSize(100, 50));
    r->SaveSettings1()->trigger();
    // Compares the whole file, so the order of keys and sections and the blank lines between them
    // count too. There is no [Ports] section, as no device was changed.
    QCOMPARE(
        QString::fromStdString(rig::Slurp(r->IniPath())),
        "[Settings]\nSaveOnExit=0\nAutoConnect=1\nDeleteForGood=0\nPort=3\nBaudRate=1\nDrive=C\n"
        "Retries=2\nDirectory=" +
            home + "\nCodePage=437\n\n[DebugSettings]\nDebugFileName=" +
            QString::fromStdString(filer::DefaultDebugFileName()) + "\nDebugMode=0\n" +
            QString("\n[Window]\nLeft=182\nTop=114\nWidth=%1\nHeight=%2\nSplitter=500\n")
                .arg(w.width())
                .arg(w.height()));
  }

  // [Settings] Retries: 0 to 9, else the default 2; the General page changes it.
  void retriesFromTheFileAndTheDialog_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("value");
    QTest::newRow("5") << "Retries=5" << 5;
    QTest::newRow("0") << "Retries=0" << 0;
    QTest::newRow("10 is out of range") << "Retries=10" << 2;
    QTest::newRow("not a number") << "Retries=x" << 2;
    QTest::newRow("missing") << "" << 2;
  }
  void retriesFromTheFileAndTheDialog() {
    QFETCH(QString, line);
    QFETCH(int, value);
    r->StartFarEnd();
    r->WriteIni("[Settings]\n" + line.toStdString() + "\n");
    TParlane& w = r->Open(false);
    w.Settings().SaveOnExit = false;
    QCOMPARE(r->Copy().Retries(), value);
    // A failing QCOMPARE in here leaves only the lambda, but the test is still recorded as failed.
    // The new value 7 must reach the copy settings on OK, without a save or a restart.
    Answer(true, [value](TPropertiesDlg& d) {
      QCOMPARE(d.RetriesBox->value(), value);
      d.RetriesBox->setValue(7);
    });
    r->btnProperties()->click();
    QCOMPARE(r->Copy().Retries(), 7);
  }

  // The [Window] section gives the place, size and splitter; a missing or bad value gives
  // the form's own.
  void windowSettings_data() {
    // stored tells whether place and size are taken from the file. They count only as a set: with
    // Width missing, the good Left=50 and Top=60 are dropped as well and the window opens at 182,
    // 114. In the last row, a Splitter of 1001 is refused and gives 500.
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("split");
    QTest::newRow("stored") << "Left=50\nTop=60\nWidth=1000\nHeight=700\nSplitter=250" << true
                            << 250;
    QTest::newRow("no section") << "" << false << 500;
    QTest::newRow("width missing") << "Left=50\nTop=60\nHeight=700" << false << 500;
    QTest::newRow("not a number") << "Left=50\nTop=60\nWidth=wide\nHeight=700\nSplitter=x" << false
                                  << 500;
    QTest::newRow("out of range") << "Left=50\nTop=60\nWidth=-4\nHeight=99999\nSplitter=1001"
                                  << false << 500;
  }
  void windowSettings() {
    QFETCH(QString, section);
    QFETCH(bool, stored);
    QFETCH(int, split);
    r->WriteIni("[Window]\n" + section.toStdString() + "\n");
    TParlane& w = r->Open(false);
    w.Settings().SaveOnExit = false;
    QCOMPARE(w.Settings().SplitShare, split);
    QCOMPARE(w.pos(), stored ? QPoint(50, 60) : QPoint(182, 114));
    if (stored) {
      QCOMPARE(w.size(), QSize(1000, 700));
    } else {
      QCOMPARE(w.size(), w.minimumSizeHint());
    }
  }

  // The file uses CRLF line ends, a lower-case section name, spaces around an equals sign, a
  // comment and an unknown key. A save must leave all of these as they stand and add the missing
  // keys with CRLF as well.
  void saveKeepsEverythingElse() {
    r->StartFarEnd();
    const std::string before =
        "; written by hand\r\n[settings]\r\nport = 0\r\nColour=blue\r\n\r\n[DebugSettings]\r\n"
        "DebugFileName=C:\\TMP\\FILER.OUT\r\n[Ports]\r\nCOM1=" +
        r->link + "\r\n";
    r->WriteIni(before);
    TParlane& w = r->Open(false);
    QCOMPARE(w.Settings().DebugFileName, std::string("C:\\TMP\\FILER.OUT"));
    r->SaveSettings1()->trigger();
    const std::string after = rig::Slurp(r->IniPath());
    for (const char* kept : {"; written by hand\r\n", "[settings]\r\n", "port = 0\r\n",
                             "Colour=blue\r\n", "DebugFileName=C:\\TMP\\FILER.OUT\r\n"})
      QVERIFY2(after.find(kept) != std::string::npos, kept);
    QVERIFY(after.find("COM1=" + r->link + "\r\n") != std::string::npos);
    QVERIFY(after.find("BaudRate=5\r\n") != std::string::npos);
    QVERIFY(after.find("DebugMode=0\r\n") != std::string::npos);
  }

  // A settings file of the largest size, nearly all blank lines: start-up reads it once
  // for every value, and a save reads it once and replaces it once.
  void largeSettingsFileIsReadOnceAndWrittenOnce() {
    r->StartFarEnd();
    const std::string head = "[Settings]\nBaudRate=3\n[Ports]\nCOM2=" + r->link + "\n";
    // Stops 512 bytes short of the largest size, which leaves room for the keys that the save
    // adds.
    r->WriteIni(head + std::string(TIniFile::kMaxFileSize - head.size() - 512, '\n'));
    // Created after the file is written, so that the test's own writing is not counted.
    testsupport::FileEvents events(r->IniPath());
    TParlane& w = r->Open(false);
    QCOMPARE(w.Settings().BaudIndex, 3);
    QCOMPARE(w.LinkWorker().Filer().PortDevices[1], r->link);
    // The counts are reads, then replacements. Take() starts a new count each time: the save below
    // expects one read and not two.
    QVERIFY(events.Take() == (testsupport::FileEvents::Counts{1, 0}));
    w.Settings().SaveOnExit = false;
    r->SaveSettings1()->trigger();
    QVERIFY(events.Take() == (testsupport::FileEvents::Counts{1, 1}));
    const std::string saved = rig::Slurp(r->IniPath());
    // rfind with position 0 tests for a prefix. The new keys must follow the last key of
    // [Settings] directly, ahead of [Ports].
    QVERIFY(saved.rfind(
                "[Settings]\nBaudRate=3\nSaveOnExit=0\nAutoConnect=0\nDeleteForGood=0\nPort=0\n",
                0) == 0);
    QVERIFY(saved.find("[Ports]\nCOM2=" + r->link + "\n\n\n") != std::string::npos);
  }

  void settingsFileThatCannotBeWritten() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    // A directory at the path of the settings file makes the write fail. The checks below show
    // that the failed save also ends the connection.
    fs::create_directories(r->IniPath());
    r->SaveSettings1()->trigger();
    QCOMPARE(r->boxes, QStringList({"Parlane|Unable to write to Parlane.ini."}));
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QVERIFY(!w.LinkWorker().Filer().IsConnected());
    w.Settings().SaveOnExit = false;
  }

  void dialogLayout() {
    TPropertiesDlg& d = *dlg;
    QCOMPARE(d.windowTitle(), QString("Properties"));
    QCOMPARE(d.size(), QSize(304, 192));
    QCOMPARE(d.PageControl1->count(), 4);
    QCOMPARE(d.PageControl1->tabText(0), QString("General"));
    QCOMPARE(d.PageControl1->tabText(1), QString("Serial"));
    QCOMPARE(d.PageControl1->tabText(2), QString("Palmtop"));
    QCOMPARE(d.PageControl1->tabText(3), QString("Diagnostic"));
    // The palmtop's code page: the seven pages, 437 first.
    QCOMPARE(d.CodePageCombo->count(), 7);
    QCOMPARE(d.CodePageCombo->itemText(0), QString("437 (USA)"));
    // A page number set through SelectCodePage must come back from ChosenCodePage, so callers deal
    // in page numbers and not in list positions.
    d.SelectCodePage(850);
    QCOMPARE(d.ChosenCodePage(), 850);
    QCOMPARE(d.PortCombo->currentText(), QString("COM1"));
    QCOMPARE(d.baudCombo->currentText(), QString("38400"));
    QCOMPARE(d.baudCombo->count(), 8);
    QCOMPARE(d.baudCombo->itemText(7), QString("115200"));
    QCOMPARE(d.Memo1->toPlainText(), QString("Changing these \nvalues causes \nhangup!"));
    QVERIFY(!d.Memo1->isEnabled());
    QVERIFY(d.OKButton->isDefault());
  }

  void cancelChangesNothing() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    UseTrace();
    r->Connect();
    // Kept to compare afterwards: the same line object means that the port was not opened again.
    const filer::Line* port = w.LinkWorker().Filer().PortLine();
    Answer(false, [](TPropertiesDlg& d) {
      d.PortCombo->setCurrentIndex(2);
      d.baudCombo->setCurrentIndex(0);
      d.SaveSettings->setChecked(false);
      d.AutoConnect->setChecked(true);
      d.DebugMode->setChecked(true);
    });
    r->btnProperties()->click();
    QCOMPARE(loaded.port, 0);
    QCOMPARE(loaded.baud, 5);
    QVERIFY(loaded.save && !loaded.autoconnect && !loaded.debug);
    QCOMPARE(w.Settings().PortIndex, 0);
    QCOMPARE(w.Settings().BaudIndex, 5);
    QVERIFY(w.Settings().SaveOnExit);
    QVERIFY(!w.Settings().AutoConnect);
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    QVERIFY(!fs::exists(Trace()));
    QVERIFY(w.LinkWorker().Filer().IsConnected());
    QCOMPARE(w.LinkWorker().Filer().PortLine(), port);
    // No request reached the far end, so no hangup was sent either.
    QVERIFY(r->Functions().empty());
    QVERIFY(!fs::exists(r->IniPath()));
    w.Settings().SaveOnExit = false;
  }

  // OK with the loaded values must act like Cancel on the link: no request, the same line object,
  // still connected.
  void okWithNothingChanged() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    const filer::Line* port = w.LinkWorker().Filer().PortLine();
    Answer(true);
    r->Parameters1()->trigger();
    QVERIFY(r->Functions().empty());
    QVERIFY(w.LinkWorker().Filer().IsConnected());
    QCOMPARE(w.LinkWorker().Filer().PortLine(), port);
    QCOMPARE(w.StatusText(), QString("Connected"));
  }

  void okWithNewSpeedWhileConnected() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    r->Choose("Drive C:");
    // Drops the requests made by opening the drive, so that the hangup is the only one left to
    // find after OK.
    r->sim->ClearRequests();
    const QStringList rows = r->Rows();
    Answer(true, [](TPropertiesDlg& d) {
      d.baudCombo->setCurrentIndex(7);
      d.AutoConnect->setChecked(true);
      d.SaveSettings->setChecked(false);
    });
    r->btnProperties()->click();
    // The goodbye went out on the old line before the port was opened again.
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnHangup}));
    QVERIFY(!w.LinkWorker().Filer().IsConnected());
    // An open port and a connection are separate states: the new speed opens the port again but
    // does not connect again.
    QVERIFY(w.LinkWorker().Filer().IsPortOpen());
    QCOMPARE(w.LinkWorker().Filer().Baud, 115200u);
    QCOMPARE(w.Settings().BaudIndex, 7);
    QVERIFY(w.Settings().AutoConnect);
    QVERIFY(!w.Settings().SaveOnExit);
    // Shown as down, as after a hangup; the pane keeps its rows.
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QCOMPARE(w.windowTitle(), QString("Parlane"));
    QCOMPARE(r->Rows(), rows);
    // Nothing was written.
    QVERIFY(!fs::exists(r->IniPath()));
  }

  void newPortThatCannotBeOpened() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    UseTrace();
    Answer(true, [](TPropertiesDlg& d) {
      d.PortCombo->setCurrentIndex(1);
      d.DebugMode->setChecked(true);
    });
    r->btnProperties()->click();
    QCOMPARE(r->boxes, QStringList({"Parlane|Cannot connect to COM2.\n" +
                                    QString::fromStdString(r->missing) + "2" + NoSuchFile}));
    // The new choice is kept although its device could not be opened; only the link is down.
    QCOMPARE(w.Settings().PortIndex, 1);
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    // The debug mode step is not carried out for that OK.
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    w.Settings().SaveOnExit = false;
  }

  void debugModeOffAndOnAgainEmptiesTheTrace() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    // Has to come after Open(), because start-up reads the trace file's name from the settings and
    // would replace it.
    UseTrace();
    Answer(true, [](TPropertiesDlg& d) { d.DebugMode->setChecked(true); });
    r->btnProperties()->click();
    QVERIFY(w.LinkWorker().Filer().Tracing());
    r->Connect();
    Answer(true, [](TPropertiesDlg& d) { d.DebugMode->setChecked(false); });
    r->btnProperties()->click();
    QVERIFY(loaded.debug);
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    const std::string first = rig::Slurp(Trace());
    QVERIFY(first.rfind("Starting debug...\r\n", 0) == 0);
    QVERIFY(first.find("Function: 64") != std::string::npos);
    Answer(true, [](TPropertiesDlg& d) { d.DebugMode->setChecked(true); });
    r->btnProperties()->click();
    // Tracing is still on here, so the text has to be flushed before the file is read. The first
    // trace needed no flush, as tracing had been turned off.
    w.LinkWorker().Filer().FlushTrace();
    QCOMPARE(rig::Slurp(Trace()), std::string("Starting debug...\r\n"));
  }

  void traceOpeningAndPortReopeningInOrder() {
    r->StartFarEnd();
    // COM2 leads to the same device as COM1, so the port can be switched either way without an
    // error box.
    r->WriteIni("[Ports]\nCOM2=" + r->link + "\n");
    TParlane& w = r->Open();
    UseTrace();
    // On together with a new port: the port is opened before the trace starts.
    Answer(true, [](TPropertiesDlg& d) {
      d.PortCombo->setCurrentIndex(1);
      d.DebugMode->setChecked(true);
    });
    r->btnProperties()->click();
    QCOMPARE(w.LinkWorker().Filer().PortNumber, 2);
    w.LinkWorker().Filer().FlushTrace();
    // Nothing but the heading may be there: had the trace started first, the opening of the port
    // would have left an entry as well.
    QCOMPARE(rig::Slurp(Trace()), std::string("Starting debug...\r\n"));
    // Off together with a new port: the reopening (its line-settings entry) is traced
    // before the file is closed.
    Answer(true, [](TPropertiesDlg& d) {
      d.PortCombo->setCurrentIndex(0);
      d.DebugMode->setChecked(false);
    });
    r->btnProperties()->click();
    QCOMPARE(w.LinkWorker().Filer().PortNumber, 1);
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    const std::string trace = rig::Slurp(Trace());
    QVERIFY(trace.size() > std::string("Starting debug...\r\n").size());
    w.Settings().SaveOnExit = false;
  }

  void traceFileThatCannotBeCreated() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    // The directories in this path are not created, so the trace file cannot be either.
    w.Settings().DebugFileName = (r->root / "no" / "such" / "FILER.OUT").string();
    Answer(true, [](TPropertiesDlg& d) { d.DebugMode->setChecked(true); });
    r->btnProperties()->click();
    QCOMPARE(r->boxes.size(), 1);
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    // The next showing has the box unticked.
    Answer(false);
    r->btnProperties()->click();
    QVERIFY(!loaded.debug);
    w.Settings().SaveOnExit = false;
  }

  void saveOnExitOffLeavesTheFileAlone() {
    r->StartFarEnd();
    r->Open();
    Answer(true, [](TPropertiesDlg& d) {
      d.SaveSettings->setChecked(false);
      d.baudCombo->setCurrentIndex(3);
    });
    r->btnProperties()->click();
    r->Close();
    QVERIFY(!fs::exists(r->IniPath()));
    // The next start reads the stored value again: on, as the file lacks the key.
    TParlane& again = r->Open(false);
    // The unticked box was never written to a file, so the default applies again, and the baud
    // index chosen above is lost in the same way.
    QVERIFY(again.Settings().SaveOnExit);
    QCOMPARE(again.Settings().BaudIndex, 5);
    again.Settings().SaveOnExit = false;
  }

  void helpButtonOpensThePropertiesTopic() {
    TParlane& w = r->Open(false);
    w.Settings().SaveOnExit = false;
    dlg->show();
    dlg->HelpButton->click();
    THelpWindow* help = HelpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->CurrentPage(), QUrl("qrc:/help/properties.html"));
    QVERIFY(help->Browser->toPlainText().contains("Properties dialog"));
    QVERIFY(dlg->isVisible());
    // Closing the dialog leaves the help window open, now with the main window.
    dlg->reject();
    QVERIFY(help->isVisible());
    // Qt deletes child widgets along with their parent, so the help window has to pass to the main
    // window to outlive the dialog.
    QCOMPARE(help->parentWidget(), static_cast<QWidget*>(&w));
  }
};

PARLANE_TEST_MAIN(PropertiesTest)
#include "tst_properties.moc"
