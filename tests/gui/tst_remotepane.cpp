// The remote pane: the drive list, moving into drives and directories and back, the
// caption, the row texts, the messages of the double-click handler, and a failed read
// leaving the pane whole.
#include "parlane_rig.h"

using rig::Rig;
namespace fs = std::filesystem;

namespace {

// The date sits in the high 16 bits: years since 1980 from bit 9 up, month from bit 5, day below.
// The low half stays zero. 5.3.1996 gives 16 * 512 + 3 * 32 + 5 = 8293, then shifted by 16. The
// cast comes before the last shift because later years would overflow a signed int. Seven bits
// hold the year, so 1980 to 2107 is the range.
uint32_t PackedDate(int year, int month, int day) {
  return static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16;
}

}  // namespace

// Each test, and each data row of a test, runs on its own Rig, so nothing a test does to the
// window or the far end reaches the next one. Qt Test calls the _data slots before init(), so they
// must only fill their tables and leave r alone.
class RemotePaneTest : public QObject {
  Q_OBJECT
 private:
  // Null outside init() and cleanup(); the rig goes down after each run, even a failed one.
  std::unique_ptr<Rig> r;

  // Connected, at the root of C.
  void AtRootOfC() {
    // The far end has to be up before the window connects, and the drive list is there only after
    // connecting. A failed QCOMPARE in here returns from this helper alone; the calling test runs
    // on and reports its own failures too.
    r->StartFarEnd();
    r->Open();
    r->Connect();
    r->Choose("Drive C:");
    QCOMPARE(r->RemotePath(), std::string("C:\\"));
  }

 private slots:
  void init() { r = std::make_unique<Rig>(QTest::currentTestFunction()); }
  void cleanup() { r.reset(); }

  void navigateDownAndBackUp() {
    AtRootOfC();
    TParlane& w = *r->window;
    // The whole list is compared, so a second, needless read of the root would fail here.
    QCOMPARE(r->Searches(), std::vector<std::string>({"C:\\*.*"}));
    QCOMPARE(w.windowTitle(), QString("C:\\ - Parlane"));
    QVERIFY(!r->Remote().AtDriveList());
    QCOMPARE(r->RemoteFiles()->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The root starts with the synthetic "..", then the palmtop's entries as sent.
    QStringList rows = r->Rows();
    QCOMPARE(rows.first(), QString(".."));
    rows.removeFirst();
    // Only the set of names matters, so the order in which the entries arrive is taken out.
    rows.sort();
    QCOMPARE(rows, QStringList({"DATA", "GAMES", "README.TXT", "REPORT.TXT"}));

    struct Step {
      const char* row;
      const char* path;
    };
    // The steps build on each other: two levels down, then two up, each starting from the path the
    // one before it reached.
    for (const Step& step : {Step{"DATA", "C:\\DATA\\"}, Step{"MEMOS", "C:\\DATA\\MEMOS\\"},
                             Step{"..", "C:\\DATA\\"}, Step{"..", "C:\\"}}) {
      // Cleared for each step, so that the Searches() check below sees just this step's read.
      // Going up has to read the parent again as well.
      r->sim->ClearRequests();
      r->Choose(step.row);
      QCOMPARE(r->RemotePath(), std::string(step.path));
      // The double-click's second release lands on the new listing: nothing is selected.
      QVERIFY(r->RemoteFiles()->selectedItems().isEmpty());
      QCOMPARE(r->Find<QLabel>("RemotePathLabel")->text(), QString(step.path));
      QCOMPARE(w.windowTitle(), QString(step.path) + " - Parlane");
      QCOMPARE(r->Searches(), std::vector<std::string>({std::string(step.path) + "*.*"}));
      QCOMPARE(w.MessageText(), QString("Read directory"));
    }
    // Below a root, "." and ".." come first as the palmtop sends them.
    r->Choose("DATA");
    QCOMPARE(r->Rows().mid(0, 2), QStringList({".", ".."}));
    r->Choose("..");

    // ".." at the root: the drive list, without asking the palmtop; the listing stays.
    r->sim->ClearRequests();
    // The drive rows replace the directory's rows, but Entries() keeps the last listing. The row
    // count therefore turns to 6 below while the entry count stays at this value.
    const size_t listed = r->Remote().Entries().size();
    r->Choose("..");
    QVERIFY(r->Functions().empty());
    QVERIFY(r->Remote().AtDriveList());
    QCOMPARE(w.windowTitle(), QString("Parlane"));
    QCOMPARE(r->RemotePath(), std::string());
    QCOMPARE(r->Rows().size(), 6);
    QCOMPARE(r->Remote().Entries().size(), listed);
    // Multiple selection stays on; the first selected drive row is the one opened.
    QCOMPARE(r->RemoteFiles()->selectionMode(), QAbstractItemView::ExtendedSelection);
    r->Select({"Drive C:", "Drive E:"});
    // The handler is called directly because it works on the selection, and two rows are to stay
    // selected.
    r->Remote().RemoteFilesDblClick();
    QCOMPARE(r->RemotePath(), std::string("C:\\"));
  }

  void dotIsNotSpecial() {
    AtRootOfC();
    TParlane& w = *r->window;
    r->Choose("DATA");
    r->Choose(".");
    QCOMPARE(r->RemotePath(), std::string("C:\\DATA\\.\\"));
    QCOMPARE(w.windowTitle(), QString("C:\\DATA\\.\\ - Parlane"));
    r->Choose("..");
    QCOMPARE(r->RemotePath(), std::string("C:\\DATA\\"));
  }

  void rowsAreTheSameForTheSameDirectory() {
    AtRootOfC();
    const QStringList first = r->Rows();
    r->Choose("..");
    r->Choose("Drive C:");
    // Compared unsorted: the order of the rows has to survive the way through the drive list too.
    QCOMPARE(r->Rows(), first);
  }

  // The palmtop's names above ASCII are shown in their letters (code page 437 by default,
  // on both ends), not byte by byte.
  void namesAboveAsciiAreShownInTheirLetters() {
    r->StartFarEnd();
    // The files must be on the drive before the root is read, since the pane lists it once on
    // entering.
    rig::Put(r->drive / "NIÑO.TXT", "n");
    rig::Put(r->drive / "MÜLLER.DOC", "m");
    r->Open();
    r->Connect();
    r->Choose("Drive C:");
    const QStringList rows = r->Rows();
    QVERIFY2(rows.contains("NIÑO.TXT") && rows.contains("MÜLLER.DOC"), qPrintable(rows.join(", ")));
  }

  void rowTextsFromTheFarEnd() {
    AtRootOfC();
    // Gives size, date and attribute letters of the named row, or an empty list when there is no
    // such row.
    auto row = [this](const QString& name) {
      for (int i = 0; i < r->Remote().RowCount(); ++i) {
        QTreeWidgetItem* item = r->RemoteFiles()->topLevelItem(i);
        if (item->text(0) == name)
          return QStringList({item->text(1), item->text(2), item->text(3)});
      }
      return QStringList();
    };
    // A date of zero has day 0 and month 0 and counts no years from 1980, hence 0.0.1980.
    QCOMPARE(row(".."), QStringList({"0", "0.0.1980", "hsra"}));
    // The date is compared with itself, as this test fixes no value for it; only size and letters
    // are checked.
    QCOMPARE(row("README.TXT"), QStringList({"9", row("README.TXT")[1], "hsRA"}));
    QCOMPARE(row("REPORT.TXT"), QStringList({"1234", "31.12.2007", "hsrA"}));
    QCOMPARE(row("DATA")[2], QString("hsra"));
  }

  void rowTexts_data() {
    QTest::addColumn<int>("attr");
    QTest::addColumn<uint>("date");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("texts");  // size, date, HSRA
    QTest::addColumn<int>("image");
    // 0x21 is archive (0x20) plus read-only (0x01). A set attribute shows as a capital, a clear
    // one as a small letter.
    QTest::newRow("read-only archive file")
        << 0x21 << PackedDate(1996, 3, 5) << 512 << QStringList({"512", "5.3.1996", "hsRA"}) << 2;
    QTest::newRow("hidden system file")
        << 0x06 << PackedDate(2007, 12, 31) << 0 << QStringList({"0", "31.12.2007", "HSra"}) << 2;
    // The directory bit 0x10 has no letter; it shows only in the choice of image 0 instead of 2.
    QTest::newRow("plain directory")
        << 0x10 << 0u << 0 << QStringList({"0", "0.0.1980", "hsra"}) << 0;
    // 0x37 sets all four lettered attributes and the directory bit, so image 0 is due. 2107 is the
    // last year the seven bits can hold.
    QTest::newRow("every letter") << 0x37 << PackedDate(2107, 1, 1) << 2000000000
                                  << QStringList({"2000000000", "1.1.2107", "HSRA"}) << 0;
    // 0x08 has neither a letter nor an image of its own, so the row looks like a plain file.
    QTest::newRow("volume label") << 0x08 << PackedDate(1980, 1, 1) << 7
                                  << QStringList({"7", "1.1.1980", "hsra"}) << 2;
  }
  void rowTexts() {
    QFETCH(int, attr);
    QFETCH(uint, date);
    QFETCH(int, size);
    QFETCH(QStringList, texts);
    QFETCH(int, image);
    r->Open(false);
    filer::TFileListEntry entry;
    entry.Name = "ENTRY.DAT";
    entry.Object.Init(static_cast<uint8_t>(attr), date, size);
    // The entry goes straight to the pane, so no far end is needed. It is expected in row 0: a
    // ".." row has to be among the entries, ShowListing does not add one.
    r->Remote().ShowListing({entry}, "C:\\");
    QTreeWidgetItem* item = r->RemoteFiles()->topLevelItem(0);
    QCOMPARE(QStringList({item->text(1), item->text(2), item->text(3)}), texts);
    // QIcon has no comparison operator; copies of the same icon share their cache key.
    QCOMPARE(item->icon(0).cacheKey(), r->Remote().Images()[image].cacheKey());
  }

  void failedReadLeavesThePaneWhole() {
    AtRootOfC();
    TParlane& w = *r->window;
    r->Choose("DATA");
    const QStringList rows = r->Rows();
    const size_t listed = r->Remote().Entries().size();
    palmsim::Faults silent;
    silent.silent = true;
    // The far end falls silent only after DATA was listed, so there is a good listing to keep.
    r->sim->SetFaults(silent);
    r->messages->texts.clear();
    r->Choose("MEMOS");
    // The path shows while the palmtop is asked, then the failure.
    QCOMPARE(r->messages->texts, QStringList({"C:\\DATA\\MEMOS\\", "Error getting directory!"}));
    QCOMPARE(r->Rows(), rows);
    QCOMPARE(r->Remote().Entries().size(), listed);
    QCOMPARE(r->RemotePath(), std::string("C:\\DATA\\"));
    QCOMPARE(w.windowTitle(), QString("C:\\DATA\\ - Parlane"));
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    // No error box: the read's failure goes no further.
    QVERIFY(r->boxes.isEmpty());
  }

  // A long read handles window messages between entries, says how far it is, and Abort
  // stops it: the pane keeps the directory it showed.
  void longReadHandlesEventsAndAbortStopsIt() {
    // Written before the far end is opened; with "." and ".." the directory has 302 entries.
    for (int i = 0; i < 300; ++i)
      rig::Put(r->drive / "BIG" / ("F" + std::to_string(i) + ".TXT"), "x");
    // Paced at 115200 bit/s the 300 entries take more than a second: Abort comes inside.
    r->OpenPacedAtRoot(115200);
    r->SelectRemote({});
    TParlane& w = *r->window;
    const QStringList rows = r->Rows();
    rig::EventTicks ticks;
    // Both flags start at the failing value, so a callback that never runs cannot pass the checks
    // below.
    bool abort_enabled = false;
    bool others_enabled = true;
    // Runs in the middle of the read, while Choose("BIG") has not returned. It only records what
    // it sees: a QVERIFY in here would leave just the lambda.
    rig::OnMessage abort(w, "Reading C:\\BIG\\... (20 entries)", [&] {
      abort_enabled = r->AbortButton()->isVisible() && r->AbortButton()->isEnabled();
      // The link's commands are held; the list itself keeps the focus and stays usable.
      others_enabled = r->btnDelRemote()->isEnabled() || r->btn2Local()->isEnabled() ||
                       !r->RemoteFiles()->isEnabled();
      QTest::mouseClick(r->AbortButton(), Qt::LeftButton);
    });
    r->Choose("BIG");
    QVERIFY(abort.done);
    QVERIFY(ticks.count > 0);
    QVERIFY(abort_enabled);
    QVERIFY(!others_enabled);
    QCOMPARE(w.MessageText(), QString("Reading stopped"));
    QCOMPARE(r->Rows(), rows);
    QCOMPARE(r->RemotePath(), std::string("C:\\"));
    QCOMPARE(r->Find<QLabel>("RemotePathLabel")->text(), QString("C:\\"));
    QVERIFY(r->AbortButton()->isHidden());
    QVERIFY(r->RemoteFiles()->isEnabled());
    const auto codes = r->Functions();
    // A full read of the 302 entries needs more FindNext calls than this, so the far end was
    // really no longer asked after Abort.
    QVERIFY(std::count(codes.begin(), codes.end(), filer::fnFindNext) < 300);
    // The next read starts afresh and lists the whole directory.
    r->Choose("BIG");
    QCOMPARE(r->RemotePath(), std::string("C:\\BIG\\"));
    QCOMPARE(r->Remote().Entries().size(), size_t{302});
  }

  void driveThatCannotBeReadKeepsTheDriveList() {
    r->StartFarEnd();
    TParlane& w = r->Open();
    r->Connect();
    palmsim::Faults silent;
    silent.silent = true;
    r->sim->SetFaults(silent);
    r->Choose("Drive C:");
    QCOMPARE(w.MessageText(), QString("Error getting directory!"));
    QVERIFY(r->Remote().AtDriveList());
    QCOMPARE(r->Rows().size(), 6);
    // Multiple selection comes with the first directory listed. As that read failed, the drive
    // list keeps single selection.
    QCOMPARE(r->RemoteFiles()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(w.windowTitle(), QString("Parlane"));
  }

  void refusals_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("at");  // "drives" or a directory of C
    QTest::addColumn<QStringList>("select");
    QTest::addColumn<QString>("message");
    // With both faults present the empty selection is reported, so it has to be checked before the
    // link.
    QTest::newRow("nothing selected, not even connected")
        << false << "drives" << QStringList() << "Nothing selected!";
    QTest::newRow("drive row, link down")
        << false << "drives" << QStringList({"Drive C:"}) << "No connection!";
    QTest::newRow("two directories") << true << "root" << QStringList({"DATA", "GAMES"})
                                     << "Cannot change to several directories!";
    QTest::newRow("a file") << true << "root" << QStringList({"REPORT.TXT"})
                            << "Cannot CD to a file!";
  }
  void refusals() {
    QFETCH(bool, connected);
    QFETCH(QString, at);
    QFETCH(QStringList, select);
    QFETCH(QString, message);
    // Being at the root implies a connection, so the connected column counts only for the drive
    // list.
    if (at == "root") {
      AtRootOfC();
    } else {
      r->StartFarEnd();
      r->Open();
      if (connected) r->Connect();
    }
    TParlane& w = *r->window;
    const QString caption = w.windowTitle();
    const QStringList rows = r->Rows();
    r->sim->ClearRequests();
    r->Select(select);
    r->Remote().RemoteFilesDblClick();
    QCOMPARE(w.MessageText(), message);
    QVERIFY(r->Functions().empty());
    QCOMPARE(r->Rows(), rows);
    QCOMPARE(w.windowTitle(), caption);
  }

  void pathOverNinetyNineCharactersIsRefused() {
    // Eleven levels of eight-letter names: C:\ and 10 levels take 93 characters, the
    // eleventh would make 102.
    fs::path deep = r->drive;
    std::string path = "C:\\";
    for (int level = 0; level < 11; ++level) {
      const std::string name = "LEVEL" + std::to_string(100 + level);
      deep /= name;
      // The last level exists on the drive but stays out of the path: it is the one to be refused.
      if (level < 10) path += name + "\\";
    }
    fs::create_directories(deep);
    AtRootOfC();
    TParlane& w = *r->window;
    r->OpenRemote(path);
    // Guards the arithmetic above; with shorter names the step below would be allowed and prove
    // nothing.
    QCOMPARE(path.size(), size_t(93));
    r->sim->ClearRequests();
    r->Choose("LEVEL110");
    QCOMPARE(w.MessageText(), QString("Path too long!"));
    QVERIFY(r->Functions().empty());
    QCOMPARE(r->RemotePath(), path);
    // Up is always possible.
    r->Choose("..");
    // One level is eight letters and a backslash, so 9 characters go and 84 remain.
    QCOMPARE(r->RemotePath(), path.substr(0, path.size() - 9));
  }

  void makeRemotePath_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("down") << "C:\\DATA\\"
                          << "MEMOS"
                          << "C:\\DATA\\MEMOS\\";
    QTest::newRow("up two levels deep") << "C:\\DATA\\MEMOS\\"
                                        << ".."
                                        << "C:\\DATA\\";
    QTest::newRow("up to the root") << "C:\\DATA\\"
                                    << ".."
                                    << "C:\\";
    QTest::newRow("dot") << "C:\\DATA\\"
                         << "."
                         << "C:\\DATA\\.\\";
    QTest::newRow("up from a dot") << "C:\\DATA\\.\\"
                                   << ".."
                                   << "C:\\DATA\\";
    // Only the exact name ".." goes up; a longer run of dots is appended.
    QTest::newRow("three dots are a name") << "C:\\"
                                           << "..."
                                           << "C:\\...\\";
  }
  void makeRemotePath() {
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(
        QString::fromStdString(TRemotePane::MakeRemotePath(from.toStdString(), name.toStdString())),
        result);
  }

  void rowLookupIgnoresCase() {
    filer::TFileListEntry dir{"Data", {}};
    dir.Object.Init(0x10, 0, 0);
    filer::TFileListEntry file{"DATA", {}};
    file.Object.Init(0x20, 0, 5);
    const filer::TFileList listing = {dir, file};
    // The first match counts, whatever its case.
    QCOMPARE(TRemotePane::FindEntry(listing, "data"), &listing[0].Object);
    // The file matches "DATA" exactly, yet the directory before it is found.
    QVERIFY(!TRemotePane::IsFile(*TRemotePane::FindEntry(listing, "DATA")));
    // The whole name has to match, not just its beginning.
    QVERIFY(TRemotePane::FindEntry(listing, "DAT") == nullptr);
  }

  void detailsAndSmallIcons() {
    r->Open();
    QVERIFY(r->Details1()->isChecked());
    r->SmallIcons1()->trigger();
    QVERIFY(r->SmallIcons1()->isChecked());
    QVERIFY(!r->Details1()->isChecked());
    QVERIFY(r->RemoteFiles()->isHeaderHidden());
    QVERIFY(r->RemoteFiles()->isColumnHidden(1));
    r->Details1()->trigger();
    QVERIFY(r->Details1()->isChecked());
    QVERIFY(!r->SmallIcons1()->isChecked());
    QVERIFY(!r->RemoteFiles()->isHeaderHidden());
    QVERIFY(!r->RemoteFiles()->isColumnHidden(3));
  }

  void doubleClickBelowTheRowsActsOnTheSelection() {
    r->StartFarEnd();
    r->Open();
    r->Connect();
    r->Select({"Drive C:"});
    // The point is five pixels above the lower edge, under the drive rows, so the click names no
    // row and C: can only come from the selection.
    QTest::mouseDClick(r->RemoteFiles()->viewport(), Qt::LeftButton, {},
                       QPoint(40, r->RemoteFiles()->viewport()->height() - 5));
    QCOMPARE(r->RemotePath(), std::string("C:\\"));
    QCOMPARE(r->Searches(), std::vector<std::string>({"C:\\*.*"}));
  }

  void changeDirectoryMenuItemActsOnTheSelection() {
    r->StartFarEnd();
    r->Open();
    r->Connect();
    r->Select({"Drive C:"});
    r->ChangeDirectory1()->trigger();
    QCOMPARE(r->RemotePath(), std::string("C:\\"));
  }
};

PARLANE_TEST_MAIN(RemotePaneTest)
#include "tst_remotepane.moc"
