// The parlane program's command line, run as a process: --help and --version answer without
// opening the port or a window, Qt's own options are taken, anything else is wrong usage.
// COM1 is mapped to a FIFO that the test watches for opens, so that an open shows.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "string_table.h"

class ProgramTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir;
  QString fifo;
  int watch = -1;  // inotify descriptor watching the FIFO for opens

  QProcess* Start(const QStringList& args, const QString& platform) {
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", platform);
    process->setProcessEnvironment(env);
    process->start(PARLANE_PROGRAM, args);
    return process;
  }

  // True once the FIFO has been opened, waiting at most wait_ms for it.
  bool Opened(int wait_ms) {
    QDeadlineTimer deadline(wait_ms);
    do {
      alignas(inotify_event) char buffer[4096];
      if (::read(watch, buffer, sizeof buffer) > 0) return true;
      QTest::qWait(20);
    } while (!deadline.hasExpired());
    return false;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    fifo = dir.filePath("com1.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::ofstream(QFile::encodeName(dir.filePath("Parlane.ini")).toStdString())
        << "[Settings]\nAutoConnect=1\n[Ports]\nCOM1=" << fifo.toStdString() << "\n";
    watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(fifo).constData(), IN_OPEN) >= 0);
  }
  void cleanupTestCase() { ::close(watch); }

  void answersWithoutOpeningAnything_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // how standard output starts (or all of it)
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("error");  // a line of standard error
    // A platform that does not exist: making the application object would fail.
    const QString none = "no-such-platform";
    const QString version = QString::fromStdString(filer::LoadStr(2)).mid(8);
    QTest::newRow("help") << QStringList{"--help"} << none << 0 << "Usage: parlane [QT-OPTIONS]\n"
                          << false << "";
    QTest::newRow("-h after a Qt option")
        << QStringList{"-style", "fusion", "-h"} << none << 0 << "Usage: parlane" << false << "";
    QTest::newRow("version") << QStringList{"--version"} << none << 0 << "parlane " + version + "\n"
                             << true << "";
    QTest::newRow("unknown, after Qt's options")
        << QStringList{"-platform", "offscreen", "-reverse", "--bogus"} << "offscreen" << 2 << ""
        << true << "parlane: unknown option or argument --bogus\n";
  }
  void answersWithoutOpeningAnything() {
    QFETCH(QStringList, args);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(bool, whole);
    QFETCH(QString, error);
    QProcess* process = Start(args, platform);
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), status);
    const QString out = QString::fromLocal8Bit(process->readAllStandardOutput());
    if (whole)
      QCOMPARE(out, output);
    else
      QVERIFY2(out.startsWith(output), qPrintable(out));
    const QString err = QString::fromLocal8Bit(process->readAllStandardError());
    if (error.isEmpty())
      QCOMPARE(err, QString());
    else
      QVERIFY2(err.contains(error), qPrintable(err));
    QVERIFY(!Opened(0));
  }

  // Without those options the program opens COM1 as it starts: the watch sees it.
  void startingTheWindowOpensThePort() {
    QProcess* process = Start({}, "offscreen");
    QVERIFY(process->waitForStarted(60000));
    QVERIFY(Opened(60000));
    process->kill();
    process->waitForFinished(60000);
  }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
