/*
 * Checks that SIGTERM, SIGHUP and SIGINT each end the program with exit code 0 and its search
 * strings on disk. One test raises the signal inside the test process while the event loop runs;
 * the other starts the executable with a temporary home folder and signals it from outside. Both
 * take their rows from the same helper and then read orelode.plist.
 */
#include "core/search_string_store.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace orelode;

namespace {

QString storePath(const QString& configFolder)
{
    return configFolder + QStringLiteral("/orelode.plist");
}

// The fallback text keeps a file that can't be opened distinct from an empty one, so a failed
// comparison shows which it was.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

// The signals a process catches, from its status in /proc.
quint64 caughtSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The 7 skips "SigCgt:"; what follows is a hexadecimal mask in which signal n is bit n -
        // 1.
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

void addSignalRows()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM (kill)") << SIGTERM;
    QTest::newRow("SIGHUP (logout)") << SIGHUP;
    QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signalClosesTheWindowAsQuitWould_data();
    void signalClosesTheWindowAsQuitWould();
    void signalEndsARunningOrelode_data();
    void signalEndsARunningOrelode();
};

void TestSignals::initTestCase()
{
    App::instance()->start();
}

void TestSignals::signalClosesTheWindowAsQuitWould_data()
{
    addSignalRows();
}

void TestSignals::signalClosesTheWindowAsQuitWould()
{
    QFETCH(int, signalNumber);
    Window1* w = Window1::shared();
    const QString typed = QStringLiteral("typed before signal %1").arg(signalNumber);
    w->strings[2]->clear(); // it holds what the row before saved
    QTest::keyClicks(w->strings[2], typed);

    // The zero timer fires only once exec() below is handling events, so the signal meets a
    // running loop.
    QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
    QTimer hang; // a hang fails instead of blocking
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    hang.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!Window1::existing());
    // No loop runs after exec() returns, so deferred deletes are sent by hand before the next row
    // asks for the window again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orelode.plist");
    QCOMPARE(SearchStringStore::parse(contentOf(path)).value(2), typed);
}

void TestSignals::signalEndsARunningOrelode_data()
{
    addSignalRows();
}

void TestSignals::signalEndsARunningOrelode()
{
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    const QString config = home.path() + QStringLiteral("/.config");
    QVERIFY(QDir().mkpath(config));
    // One line more than the fields: the save at quit keeps it.
    {
        // The inner block closes the file, which flushes it, before the program starts.
        QFile store(storePath(config));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(QByteArray("kept\n").repeated(29));
    }

    QProcess orelode;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    orelode.setProcessEnvironment(env);
    orelode.start(QStringLiteral(ORELODE_EXECUTABLE), {});
    QVERIFY(orelode.waitForStarted());
    // It catches the signal once its window is open.
    const quint64 bit = quint64(1) << (signalNumber - 1);
    // SIGTERM is 15, so its bit is 1 << 14, or 0x4000. Signalling before the handler is in place
    // would kill the process by default. An early exit also ends the wait, and the next check then
    // fails at once.
    QTRY_VERIFY_WITH_TIMEOUT((caughtSignals(orelode.processId()) & bit) != 0 || orelode.state() != QProcess::Running,
                             20000);
    QCOMPARE(orelode.state(), QProcess::Running);

    QVERIFY(::kill(pid_t(orelode.processId()), signalNumber) == 0);
    QVERIFY(orelode.waitForFinished(20000));
    // A process killed by an unhandled signal would report CrashExit here.
    QCOMPARE(orelode.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orelode.exitCode(), 0);
    QCOMPARE(contentOf(storePath(config)), QByteArray("kept\n").repeated(29));
}

ORELODE_TEST_MAIN(TestSignals)
#include "tst_signals.moc"
