// Start-up, the link commands, the general error handler and shut-down of the main window,
// against the far end on a pseudo-terminal.
#include <QDir>
#include <QEventLoop>

#include "parlane_rig.h"

using rig::Rig;
namespace fs = std::filesystem;

class StartupTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<Rig> r;

 private slots:
  void init() { r = std::make_unique<Rig>(QTest::currentTestFunction()); }
  void cleanup() { r.reset(); }

  void startWithoutSettingsFile() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    QCOMPARE(w.Settings().SaveOnExit, true);
    QCOMPARE(w.Settings().AutoConnect, false);
    QCOMPARE(w.Settings().PortIndex, 0);
    QCOMPARE(w.Settings().BaudIndex, 5);
    QCOMPARE(w.LinkWorker().Filer().PortNumber, 1);
    QCOMPARE(w.LinkWorker().Filer().Baud, 38400u);
    QVERIFY(w.LinkWorker().Filer().IsPortOpen());
    QCOMPARE(w.Settings().DebugFileName, filer::DefaultDebugFileName());
    QCOMPARE(w.LinkWorker().Filer().Tracing(), false);
    // The default directory "\" is no absolute path here: the home directory stands in.
    QCOMPARE(r->LocalDir()->Directory(), QString::fromStdString(r->home.string()));
    QCOMPARE(QDir::currentPath(), QString::fromStdString(r->home.string()));
    QCOMPARE(w.windowTitle(), QString("Parlane"));
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QCOMPARE(r->Rows(),
             QStringList({"Drive A:", "Drive B:", "Drive C:", "Drive D:", "Drive E:", "Drive F:"}));
    QVERIFY(r->Remote().AtDriveList());
    QCOMPARE(r->RemoteFiles()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(r->Remote().Entries().empty());
    QVERIFY(r->Functions().empty());
    QVERIFY(r->boxes.isEmpty());
    QVERIFY(!fs::exists(r->IniPath()));
  }

  // The first focus is LocalDir and Tab walks the documented order; the tool buttons are
  // never in it, so a Space typed at start-up does not quit.
  void focusStartsOnLocalDirAndTabSkipsToolButtons() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    w.Settings().SaveOnExit = false;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(r->LocalDir()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());
    // Tab goes from one file list to the other, as in two-pane file managers; the
    // directory list and the drive box lead to the local file list.
    const QList<QWidget*> order = {r->LocalDrives(), r->LocalFiles(), r->RemoteFiles(),
                                   r->LocalFiles()};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
    }
    for (QToolButton* tool : {r->btnExit(), r->btnConnect(), r->btnHangup(), r->btnProperties()})
      QCOMPARE(tool->focusPolicy(), Qt::NoFocus);
  }

  // The name column shows a whole 8.3 name without eliding it.
  void nameColumnFitsTwelveCharacters() {
    TParlane& w = r->Open(false);
    w.Settings().SaveOnExit = false;
    // The room the style gives a cell's text beside its image, as the view draws it.
    QStyleOptionViewItem cell;
    cell.initFrom(r->RemoteFiles()->viewport());
    cell.rect = QRect(0, 0, r->RemoteFiles()->columnWidth(0), 18);
    cell.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    cell.decorationSize = r->RemoteFiles()->iconSize();
    cell.icon = r->Remote().Images()[TRemotePane::imgFile];
    cell.text = "AUTOEXEC.BAT";
    const QRect room =
        w.style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, r->RemoteFiles());
    QVERIFY(room.width() >= r->RemoteFiles()->fontMetrics().horizontalAdvance(cell.text));
  }

  // The form's layout is the window's first and smallest size; a larger window grows the
  // panes and lists, the splitter shares the extra width, and the smallest size gives the
  // layout back pixel for pixel.
  void windowGrowsFromTheFormsLayout() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    w.Settings().SaveOnExit = false;
    QCOMPARE(w.centralWidget()->size(), QSize(642, 386));
    QCOMPARE(w.centralWidget()->minimumSize(), QSize(642, 386));
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSize smallest = w.size();
    const QRect remote = r->RemoteFiles()->geometry();
    const QRect local = r->LocalFiles()->geometry();
    w.resize(smallest + QSize(400, 200));
    QTRY_COMPARE(w.centralWidget()->size(), QSize(1042, 586));
    QCOMPARE(r->RemoteFiles()->height(), remote.height() + 200);
    QCOMPARE(r->LocalFiles()->height(), local.height() + 200);
    QCOMPARE(r->RemoteFiles()->geometry().right(), 1042 - 10);
    QVERIFY(r->LocalFiles()->width() > local.width() && r->RemoteFiles()->width() > remote.width());
    QCOMPARE(r->Status()->geometry().bottom(), 585);
    QCOMPARE(r->btnRMDirRemote()->geometry().bottom(), r->RemoteFiles()->geometry().bottom() + 32);
    // Dragging the splitter 100 pixels to the left gives those to the remote pane.
    const int remote_width = r->RemoteFiles()->width();
    QTest::mousePress(r->Splitter1(), Qt::LeftButton, {}, QPoint(3, 20));
    QTest::mouseMove(r->Splitter1(), QPoint(3 - 100, 20));
    QTest::mouseRelease(r->Splitter1(), Qt::LeftButton, {}, QPoint(3 - 100, 20));
    QVERIFY(std::abs(r->RemoteFiles()->width() - (remote_width + 100)) <= 1);
    QCOMPARE(r->RemoteFiles()->geometry().right(), 1042 - 10);
    // Smaller than the form is not possible; at the smallest size the layout is the form's.
    w.resize(300, 200);
    QTRY_COMPARE(w.centralWidget()->size(), QSize(642, 386));
    QCOMPARE(r->RemoteFiles()->geometry(), remote);
    QCOMPARE(r->LocalFiles()->geometry(), local);
    QCOMPARE(r->btnDelLocal()->geometry(), QRect(224, 328, 65, 25));
    // The progress bar takes the status bar's right-hand part, and the message panel gives
    // way beside it: both stay readable.
    r->Copy().TransferProgress(0, 100, 0);
    QTRY_VERIFY(r->ProgressBar()->isVisible());
    QCOMPARE(r->ProgressBar()->parentWidget(), r->Status());
    QTRY_VERIFY(r->StatusPanel1()->geometry().right() < r->ProgressBar()->geometry().left());
    QVERIFY(r->Status()->rect().contains(r->ProgressBar()->geometry()));
    r->Copy().TransferProgress(0, 0, 0);
    QCOMPARE(r->StatusPanel0()->width(), 120);
  }

  // Tests and users find the components by the names the system gives them.
  void componentsCarryTheirNames() {
    TParlane& w = r->Open(false);
    w.Settings().SaveOnExit = false;
    for (const char* name : {"ToolBar1",
                             "btnExit",
                             "btnConnect",
                             "btnHangup",
                             "btnProperties",
                             "AbortButton",
                             "Bevel1",
                             "Bevel2",
                             "Bevel3",
                             "Bevel4",
                             "Label1",
                             "Label2",
                             "LocalDir",
                             "LocalDrives",
                             "LocalFiles",
                             "btnNewLocal",
                             "btnRenLocal",
                             "btnDelLocal",
                             "btn2Remote",
                             "btn2Local",
                             "RemoteFiles",
                             "btnNewRemote",
                             "btnDelRemote",
                             "btnRMDirRemote",
                             "Status",
                             "ProgressBar",
                             "Timer1",
                             "MainMenu1",
                             "File1",
                             "SaveSettings1",
                             "N3",
                             "Exit1",
                             "Communications1",
                             "Connect1",
                             "Parameters1",
                             "N1",
                             "Hangup1",
                             "Help1",
                             "HelpContents1",
                             "N2",
                             "About1",
                             "RemoteMenu",
                             "Details1",
                             "SmallIcons1",
                             "N5",
                             "ChangeDirectory1",
                             "CopyFilestoLocalDrive1",
                             "CopyFilestoRemoteDrive1",
                             "N4",
                             "Delete1",
                             "NewDirectory1",
                             "LocalMenu",
                             "Delete2",
                             "Rename1",
                             "N6",
                             "CopyFilestoRemoteDrive2",
                             "CopyFilestoLocalDrive2"})
      QVERIFY2(w.findChild<QObject*>(name), name);
    QCOMPARE(w.findChild<QWidget*>("btn2Remote")->toolTip(), QString("Copy to remote drive"));
    QCOMPARE(w.findChild<QWidget*>("btnDelLocal")->geometry(), QRect(224, 328, 65, 25));
    QCOMPARE(w.findChild<QWidget*>("RemoteFiles")->geometry(), QRect(352, 80, 281, 241));
    QVERIFY(r->AbortButton()->isHidden());
    QVERIFY(r->ProgressBar()->isHidden());
  }

  void autoConnectRunsOnceWhenShown() {
    r->StartFarEnd();
    r->WriteIni("[Settings]\nAutoConnect=1\n");
    TParlane& w = r->Open(false);
    QVERIFY(r->Functions().empty());
    r->Show();
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnConnect}));
    QCOMPARE(w.StatusText(), QString("Connected"));
    w.hide();
    r->Show();
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnConnect}));
  }

  void connectWhileConnectedOnlyResetsTheWindow() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    r->Choose("Drive C:");
    QCOMPARE(w.windowTitle(), QString("C:\\ - Parlane"));
    r->sim->ClearRequests();
    r->btnConnect()->click();
    QVERIFY(r->Functions().empty());
    QCOMPARE(w.StatusText(), QString("Connected"));
    QCOMPARE(w.MessageText(), QString());
    QCOMPARE(w.windowTitle(), QString("Parlane"));
    QVERIFY(r->Remote().AtDriveList());
    QCOMPARE(r->Rows().size(), 6);
  }

  void connectWithPortMissing() {
    r->WriteIni("[Ports]\nCOM1=" + r->missing + "\n");
    TParlane& w = r->Open();
    // Opening the port at start-up fails into the error handler, which names the device
    // and the reason; the program runs on.
    QCOMPARE(r->boxes,
             QStringList({"Parlane|Cannot connect to COM1.\n" + QString::fromStdString(r->missing) +
                          ": No such file or directory."}));
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QCOMPARE(w.windowTitle(), QString("Parlane"));
    r->boxes.clear();
    r->status->texts.clear();
    r->btnConnect()->click();
    QVERIFY(r->boxes.isEmpty());
    QCOMPARE(r->status->texts, QStringList({"Connecting...", "Disconnected"}));
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!w.LinkWorker().Filer().IsConnected());
  }

  void timeoutDuringConnect() {
    palmsim::Faults silent;
    silent.silent = true;
    r->StartFarEnd(silent);
    TParlane& w = r->Open();
    r->btnConnect()->click();
    QCOMPARE(r->boxes, QStringList({"Parlane|Timeout occurred! [GetPacket]."}));
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QVERIFY(!w.LinkWorker().Filer().IsConnected());
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
  }

  void hangup_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("not connected") << false;
  }
  void hangup() {
    QFETCH(bool, connected);
    r->StartFarEnd();
    TParlane& w = r->Open();
    if (connected) {
      r->Connect();
      r->Choose("Drive C:");
      r->sim->ClearRequests();
    }
    const QStringList rows = r->Rows();
    r->status->texts.clear();
    r->btnHangup()->click();
    QCOMPARE(r->Functions(), connected ? std::vector<int>({filer::fnHangup}) : std::vector<int>());
    QCOMPARE(r->status->texts, QStringList({"Disconnecting...", "Disconnected"}));
    QCOMPARE(w.windowTitle(), QString("Parlane"));
    QVERIFY(!w.LinkWorker().Filer().IsConnected());
    // The pane keeps its rows; remote commands now need a new connection.
    QCOMPARE(r->Rows(), rows);
    r->Select({rows.first()});
    r->Remote().RemoteFilesDblClick();
    QCOMPARE(w.MessageText(), QString("No connection!"));
  }

  void communicationsMenuRunsConnectAndHangup() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    QCOMPARE(r->Connect1()->shortcut(), QKeySequence(Qt::Key_F10));
    r->Connect1()->trigger();
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnConnect}));
    QCOMPARE(w.StatusText(), QString("Connected"));
    r->Hangup1()->trigger();
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnConnect, filer::fnHangup}));
    QCOMPARE(w.StatusText(), QString("Disconnected"));
  }

  void errorHandlerMarksTheLinkDown() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    r->ProgressBar()->show();
    r->AbortButton()->show();
    w.setCursor(Qt::WaitCursor);
    // An error that has nothing to do with the link, escaping from an event: it must not
    // cross the event loop, and it gets the full stop also after a "!".
    QTimer::singleShot(0, [] { throw std::runtime_error("Out of paper!"); });
    QTRY_COMPARE(r->boxes, QStringList({"Parlane|Out of paper!."}));
    QVERIFY(r->ProgressBar()->isHidden());
    QVERIFY(r->AbortButton()->isHidden());
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!w.LinkWorker().Filer().IsConnected());
    // Only marked down: nothing was sent and the port stays open.
    QVERIFY(r->Functions().empty());
    QVERIFY(w.LinkWorker().Filer().IsPortOpen());
    // The next connect greets the palmtop again.
    r->btnConnect()->click();
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnConnect}));
  }

  void exitPostsTheQuitRequest() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    QEventLoop loop;
    QTimer::singleShot(0, &w, [this] { r->btnExit()->click(); });
    QTimer::singleShot(3000, &loop, [&loop] { loop.exit(7); });
    QCOMPARE(loop.exec(), 0);
    // Nothing else happened: the link is still up until the forms are destroyed.
    QVERIFY(w.LinkWorker().Filer().IsConnected());
    QVERIFY(r->Functions().empty());
  }

  void leavingSavesThenSaysGoodbyeThenClosesTheTrace() {
    r->StartFarEnd();
    const fs::path trace = r->root / "trace.out";
    r->WriteIni("[DebugSettings]\nDebugMode=1\nDebugFileName=" + trace.string() + "\n");
    TParlane& w = r->Open();
    QVERIFY(w.LinkWorker().Filer().Tracing());
    r->Connect();
    w.Settings().SaveOnExit = true;
    w.Settings().AutoConnect = true;
    std::vector<int> sent_before_box;
    // The settings file cannot be written (a directory stands in its place): the failure
    // is shown, and the link is still ended and the trace still closed.
    fs::remove(r->IniPath());
    fs::create_directories(r->IniPath());
    r->on_box = [&] { sent_before_box = r->Functions(); };
    r->Close();
    QCOMPARE(r->boxes, QStringList({"Parlane|Unable to write to Parlane.ini."}));
    QVERIFY(sent_before_box.empty());
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnHangup}));
    // The goodbye is in the trace: the file was closed after it, with the window's link.
    QVERIFY(rig::Slurp(trace).find("Function: 65") != std::string::npos);
  }

  // Each packet's lines are in the file as soon as the packet is done, not at exit.
  void traceReachesTheFileAfterEachPacket() {
    r->StartFarEnd();
    const fs::path trace = r->root / "trace.out";
    r->WriteIni("[DebugSettings]\nDebugMode=1\nDebugFileName=" + trace.string() + "\n");
    TParlane& w = r->Open();
    w.Settings().SaveOnExit = false;
    r->ConnectToRoot();
    const std::string written = rig::Slurp(trace);
    QVERIFY(written.find("Sent Packet:\r\n") != std::string::npos);
    // It ends on the last exchange's closing line.
    const size_t last = written.rfind("Attempts: ");
    QVERIFY(last != std::string::npos);
    QCOMPARE(written.find("\r\n", last), written.size() - 2);
  }

  void leavingWritesTheSettings() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    w.Settings().AutoConnect = true;
    w.Settings().BaudIndex = 7;
    r->Close();
    const std::string ini = rig::Slurp(r->IniPath());
    QVERIFY(ini.find("AutoConnect=1") != std::string::npos);
    QVERIFY(ini.find("BaudRate=7") != std::string::npos);
  }

  void leavingWithSaveOnExitOffLeavesTheFileAlone() {
    r->StartFarEnd();
    const std::string text = "; mine\r\n[Settings]\r\nSaveOnExit=0\r\nBaudRate=3\r\n";
    r->WriteIni(text);
    TParlane& w = r->Open();
    QCOMPARE(w.Settings().SaveOnExit, false);
    w.Settings().BaudIndex = 6;
    const auto before = fs::last_write_time(r->IniPath());
    r->Close();
    QCOMPARE(rig::Slurp(r->IniPath()), text);
    QVERIFY(fs::last_write_time(r->IniPath()) == before);
  }

  void leavingWhileTheFarEndIsSilent() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    w.Settings().SaveOnExit = false;
    palmsim::Faults silent;
    silent.silent = true;
    r->sim->SetFaults(silent);
    r->Close();
    QCOMPARE(r->boxes, QStringList({"Parlane|Timeout occurred! [GetPacket]."}));
    // Three attempts of the goodbye.
    QCOMPARE(r->Functions(), std::vector<int>({filer::fnHangup, filer::fnHangup, filer::fnHangup}));
  }

  void unusableStoredDirectoryFallsBackToHome_data() {
    QTest::addColumn<QString>("directory");
    QTest::newRow("gone") << "/no/such/directory";
    QTest::newRow("relative") << "DATA";
    QTest::newRow("windows form") << "C:\\DATA";
    QTest::newRow("a file") << "/etc/passwd";
  }
  void unusableStoredDirectoryFallsBackToHome() {
    QFETCH(QString, directory);
    r->StartFarEnd();
    r->WriteIni("[Settings]\nDirectory=" + directory.toStdString() + "\n");
    TParlane& w = r->Open();
    QCOMPARE(r->LocalDir()->Directory(), QString::fromStdString(r->home.string()));
    QVERIFY(r->boxes.isEmpty());
    QVERIFY(w.LinkWorker().Filer().IsPortOpen());
  }

  void storedDirectoryIsShownAndBecomesCurrent() {
    r->StartFarEnd();
    const fs::path dir = r->root / "local";
    rig::Put(dir / "a.txt", "a");
    rig::Put(dir / ".hidden", "h");
    fs::create_directories(dir / "sub");
    r->WriteIni("[Settings]\nDrive=Q\nDirectory=" + dir.string() + "\n");
    r->Open();
    QCOMPARE(r->LocalDir()->Directory(), QString::fromStdString(dir.string()));
    QCOMPARE(QDir::currentPath(), QString::fromStdString(dir.string()));
    QCOMPARE(r->LocalFiles()->Count(), 1);
    QCOMPARE(r->LocalFiles()->Text(0), QString("a.txt"));
    // Moving into a subdirectory makes it current and lists its files.
    QVERIFY(r->LocalDir()->SetDirectory(QString::fromStdString((dir / "sub").string())));
    QCOMPARE(QDir::currentPath(), QString::fromStdString((dir / "sub").string()));
    QCOMPARE(r->LocalFiles()->Count(), 0);
    // The drive letter means nothing here and is written back as it was read.
    r->SaveSettings1()->trigger();
    QVERIFY(rig::Slurp(r->IniPath()).find("Drive=Q") != std::string::npos);
  }

  void traceFileThatCannotBeCreated() {
    r->StartFarEnd();
    r->WriteIni("[DebugSettings]\nDebugMode=1\nDebugFileName=/no/such/dir/FILER.OUT\n");
    TParlane& w = r->Open();
    QCOMPARE(r->boxes.size(), 1);
    QVERIFY(r->boxes[0].startsWith("Parlane|"));
    QVERIFY(!w.LinkWorker().Filer().Tracing());
    // Start-up went on.
    QVERIFY(w.LinkWorker().Filer().IsPortOpen());
    QCOMPARE(w.StatusText(), QString("Disconnected"));
    QCOMPARE(w.windowTitle(), QString("Parlane"));
  }
};

PARLANE_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
