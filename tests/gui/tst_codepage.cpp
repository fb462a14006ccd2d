// Names above ASCII in the window, with the palmtop in code page 437 and in 850 (CodePage
// in Parlane.ini, the far end in the same page): copied both ways, as files and as trees,
// and synchronised. The palmtop's host folder holds each name in its letters, the panes
// and the dialog show them so, and the copies back have the same readable UTF-8 names. A
// character the page lacks goes to the palmtop as '_', and the message says which name
// was made.
#include "parlane_rig.h"
#include "sync_dialog.h"

namespace fs = std::filesystem;
using rig::ReadFile;
using rig::WriteFile;

namespace {

struct Name {
  std::string local;  // as made on this side
  std::string dos;    // as the palmtop holds it, in UTF-8 (its host file's name)
};

std::vector<Name> FileNames(int page) {
  return {
      {"café.txt", "CAFÉ.TXT"},
      {"Müller.doc", "MÜLLER.DOC"},
      {"straße", "STRAßE"},                              // ß has no upper case
      {"Øre.txt", page == 850 ? "ØRE.TXT" : "_RE.TXT"},  // 850 has Ø, 437 lacks it
      {"€uro.txt", "_URO.TXT"},                          // no page has €
  };
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

class TstCodePage : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<rig::Rig> f;

  QString Message() const { return f->StatusPanel1()->text(); }
  // The names a list shows, as painted.
  static QStringList Texts(const QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0);
    return texts;
  }
  QStringList RemoteTexts() const { return Texts(f->RemoteFiles()); }
  QStringList LocalTexts() const { return Texts(f->LocalFiles()); }
  void ShowLocal(const fs::path& dir) {
    QVERIFY(f->LocalDir()->SetDirectory(QString::fromStdString(dir)));
  }

  // A row for each page the tests run in.
  static void BothPages() {
    QTest::addColumn<int>("page");
    QTest::newRow("437") << 437;
    QTest::newRow("850") << 850;
  }

  // The window with CodePage=page over a far end in that page, at the root of C.
  void OpenIn(int page) {
    f->WriteIni("[Settings]\nCodePage=" + std::to_string(page) + "\n");
    palmsim::Options options;
    options.code_page = page;
    f->RestartFarEnd(options);
    f->Open();
    ShowLocal(f->local);
    f->ConnectToRoot();
  }

 private slots:
  void init() {
    f = std::make_unique<rig::Rig>(QTest::currentTestFunction(), rig::Rig::Drive::Empty);
  }
  void cleanup() { f.reset(); }

  void filesGoAndComeBackUnderReadableNames_data() { BothPages(); }
  void filesGoAndComeBackUnderReadableNames() {
    QFETCH(int, page);
    OpenIn(page);
    const std::vector<Name> names = FileNames(page);
    std::set<QString> locals;
    std::set<std::string> dos_names;
    for (const Name& n : names) {
      WriteFile(f->local / n.local, "of " + n.local);
      locals.insert(QString::fromStdString(n.local));
      dos_names.insert(n.dos);
    }
    f->Refresh();
    f->SelectLocal(locals);
    f->btn2Remote()->click();
    QVERIFY2(Message().startsWith("Items copied: 5 copied"), qPrintable(Message()));
    // Only the names DOS could not keep as they are (apart from case) are said.
    const QString mapped =
        page == 850 ? "€uro.txt -> _URO.TXT" : "Øre.txt -> _RE.TXT, €uro.txt -> _URO.TXT";
    QVERIFY2(Message().endsWith("Names for DOS: " + mapped), qPrintable(Message()));
    QCOMPARE(Names(f->drive), dos_names);
    for (const Name& n : names) QCOMPARE(ReadFile(f->drive / n.dos), "of " + n.local);
    for (const Name& n : names)
      QVERIFY2(RemoteTexts().contains(QString::fromStdString(n.dos)),
               qPrintable(RemoteTexts().join(", ")));

    // Back into another folder: each file under the palmtop's name, in its letters.
    const fs::path back = f->local / "back";
    fs::create_directories(back);
    ShowLocal(back);
    f->Refresh();
    f->SelectRemote(dos_names);
    f->btn2Local()->click();
    QVERIFY2(Message().startsWith("Items copied: 5 copied"), qPrintable(Message()));
    QCOMPARE(Names(back), dos_names);
    for (const Name& n : names) QCOMPARE(ReadFile(back / n.dos), "of " + n.local);
    for (const Name& n : names) QVERIFY(LocalTexts().contains(QString::fromStdString(n.dos)));
    QVERIFY2(f->boxes.empty(), qPrintable(f->boxes.join("\n")));
  }

  void treesGoAndComeBackUnderReadableNames_data() { BothPages(); }
  void treesGoAndComeBackUnderReadableNames() {
    QFETCH(int, page);
    OpenIn(page);
    const fs::path tree = f->local / "niño";
    fs::create_directories(tree / "año");
    WriteFile(tree / "café.txt", "café");
    WriteFile(tree / "año" / "straße", "straße");
    WriteFile(tree / "año" / "€uro.txt", "euro");
    f->LocalDir()->Update();
    const auto rows = f->LocalDir()->findItems(QString("niño"), Qt::MatchExactly);
    QCOMPARE(rows.size(), qsizetype(1));
    rows.front()->setSelected(true);
    f->CopyDirectorytoPalmtop2()->trigger();
    QVERIFY2(Message().startsWith("3 copied, 0 skipped, 0 failed"), qPrintable(Message()));
    QVERIFY2(Message().endsWith("Names for DOS: niño/año/€uro.txt -> NIÑO\\AÑO\\_URO.TXT"),
             qPrintable(Message()));
    const std::vector<std::string> on_palmtop = {"NIÑO/", "NIÑO/AÑO/", "NIÑO/AÑO/STRAßE",
                                                 "NIÑO/AÑO/_URO.TXT", "NIÑO/CAFÉ.TXT"};
    QCOMPARE(testsupport::TreeOf(f->drive), on_palmtop);
    QCOMPARE(ReadFile(f->drive / "NIÑO" / "AÑO" / "STRAßE"), std::string("straße"));
    QVERIFY2(RemoteTexts().contains("NIÑO"), qPrintable(RemoteTexts().join(", ")));

    // The palmtop's tree back, its directory row chosen in the remote pane.
    const fs::path back = f->local / "back";
    fs::create_directories(back);
    ShowLocal(back);
    f->Refresh();
    f->SelectRemote({"NIÑO"});
    {
      rig::ModalAnswers yes({{"&Yes", {}, {}}});
      f->btn2Local()->click();
      QCOMPARE(yes.unexpected, 0);
      QCOMPARE(yes.Used(), size_t{1});
    }
    QVERIFY2(Message().startsWith("3 copied, 0 skipped, 0 failed"), qPrintable(Message()));
    QCOMPARE(testsupport::TreeOf(back), on_palmtop);
    QCOMPARE(ReadFile(back / "NIÑO" / "CAFÉ.TXT"), std::string("café"));
    QCOMPARE(ReadFile(back / "NIÑO" / "AÑO" / "_URO.TXT"), std::string("euro"));
    QVERIFY2(f->boxes.empty(), qPrintable(f->boxes.join("\n")));
  }

  // Synchronise: the dialog's rows name both sides' files in their letters, and the run
  // leaves each side with the other's files under readable names and a record of the page.
  void synchroniseShowsAndCopiesReadableNames_data() { BothPages(); }
  void synchroniseShowsAndCopiesReadableNames() {
    QFETCH(int, page);
    rig::Put(f->drive / "SYNC" / "MÜLLER.DOC", "palm müller");
    rig::Put(f->drive / "SYNC" / "NIÑO.TXT", "palm niño");
    const fs::path pair = f->local / "pair";
    fs::create_directories(pair);
    WriteFile(pair / "café.txt", "local café");
    WriteFile(pair / "€uro.txt", "local euro");
    OpenIn(page);
    ShowLocal(pair);
    f->OpenRemote("C:\\SYNC\\");

    QStringList rows;
    QString summary;
    QTimer dialog_open;
    connect(&dialog_open, &QTimer::timeout, this, [&] {
      auto* d = qobject_cast<TSyncDialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible()) return;
      dialog_open.stop();
      const auto* table = rig::Find<QTreeWidget>(*d, "PlanTable");
      for (int r = 0; r < table->topLevelItemCount(); ++r)
        rows << table->topLevelItem(r)->text(TSyncDialog::colAction) + "|" +
                    table->topLevelItem(r)->text(TSyncDialog::colPath);
      rig::Find<QPushButton>(*d, "StartButton")->click();
      summary = rig::Find<QLabel>(*d, "SummaryLabel")->text();
      d->accept();
    });
    dialog_open.start(5);
    f->Synchronise1()->trigger();
    QCOMPARE(rows, QStringList({"Copy to PC|MÜLLER.DOC", "Copy to PC|NIÑO.TXT",
                                "Copy to palmtop|café.txt -> CAFÉ.TXT",
                                "Copy to palmtop|€uro.txt -> _URO.TXT"}));
    QVERIFY2(summary.startsWith("4 copied, 0 deleted, 0 skipped, 0 failed"), qPrintable(summary));
    QCOMPARE(Names(f->drive / "SYNC"),
             (std::set<std::string>{"CAFÉ.TXT", "MÜLLER.DOC", "NIÑO.TXT", "_URO.TXT"}));
    QCOMPARE(ReadFile(f->drive / "SYNC" / "CAFÉ.TXT"), std::string("local café"));
    QCOMPARE(Names(pair), (std::set<std::string>{".parlane-sync", "MÜLLER.DOC", "NIÑO.TXT",
                                                 "café.txt", "€uro.txt"}));
    QCOMPARE(ReadFile(pair / "NIÑO.TXT"), std::string("palm niño"));
    const std::string record = ReadFile(pair / ".parlane-sync");
    QVERIFY2(record.find("code-page\t" + std::to_string(page) + "\n") != std::string::npos,
             record.c_str());
    QVERIFY(RemoteTexts().contains("CAFÉ.TXT"));
    QVERIFY(LocalTexts().contains("NIÑO.TXT"));
    QVERIFY2(f->boxes.empty(), qPrintable(f->boxes.join("\n")));
  }
};

PARLANE_TEST_MAIN(TstCodePage)
#include "tst_codepage.moc"
