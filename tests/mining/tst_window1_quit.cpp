#include "core/search_string_store.h"
#include "mining/window1.h"
#include "platform/text_loading.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace orelode;

namespace {

QString storePath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orelode.plist");
}

QByteArray storeContent()
{
    QFile f(storePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

void removeStore()
{
    QFile::remove(storePath());
    QDir(storePath()).removeRecursively();
}

// Some 512 MB of short lines: still loading well after the progress window
// shows, half a second in.
QString largeFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the large file");
    const QByteArray block = QByteArray("the cat sat on the mat and looked at the dog, then slept\n").repeated(16384);
    for (qint64 written = 0; written < (qint64(512) << 20); written += block.size()) {
        if (f.write(block) != block.size())
            qFatal("cannot write the large file");
    }
    return path;
}

QProgressDialog* progressOf(Window1* w)
{
    return w->findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
}

// Presses Ctrl+Q in the window in front, as the person would.
void pressCtrlQ(QWidget* front)
{
    QTRY_COMPARE(QApplication::activeWindow(), front);
    QTest::keyClick(front, Qt::Key_Q, Qt::ControlModifier);
}

enum class Quit { CtrlQ, CtrlQWhileACommandWaits, SignalWhileACommandWaits };

enum class Store { NamedPipe, Folder, ReadOnlyUnreadable };

} // namespace

class TestWindow1Quit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void quitWhileAFileLoads_data();
    void quitWhileAFileLoads();
    void quitBeforeAFileStartsLoading();
    void storeThatCannotBeReplacedIsNotOffered_data();
    void storeThatCannotBeReplacedIsNotOffered();

private:
    QTemporaryDir dir;
    QString large;
};

void TestWindow1Quit::initTestCase()
{
    large = largeFile(dir);
    App::instance()->start(); // the main window, and quitting on signals
    delete Window1::existing();
}

void TestWindow1Quit::init()
{
    removeStore();
    fakeDesktop().errors.clear();
    fakeDesktop().dialogs.clear();
    fakeDesktop().dialogAnswers.clear();
}

void TestWindow1Quit::cleanup()
{
    delete Window1::existing(); // left open by a failed or cancelled case
    removeStore();
}

void TestWindow1Quit::quitWhileAFileLoads_data()
{
    QTest::addColumn<Quit>("quit");
    QTest::newRow("Ctrl+Q, the progress in front") << Quit::CtrlQ;
    QTest::newRow("Ctrl+Q while Start Mining waits for the file") << Quit::CtrlQWhileACommandWaits;
    QTest::newRow("SIGTERM while Start Mining waits for the file") << Quit::SignalWhileACommandWaits;
}

void TestWindow1Quit::quitWhileAFileLoads()
{
    QFETCH(Quit, quit);
    QPointer<Window1> w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->strings[0]->setText(QStringLiteral("cat"));
    QTest::keyClicks(w->strings[4], QStringLiteral("typed before quitting"));
    auto* loading = w->findChild<platform::TextLoading*>();
    QSignalSpy loaded(loading, &platform::TextLoading::loaded);
    QSignalSpy cancelled(loading, &platform::TextLoading::cancelled);
    fakeDesktop().openAnswers << large;
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
    QVERIFY(w->importing());

    bool loadedFirst = false;
    QTimer::singleShot(0, this, [&] {
        if (quit == Quit::CtrlQ) {
            // The progress shows on its own after a moment, and comes to the
            // front.
            QTRY_VERIFY(!w->importing() || (progressOf(w) && progressOf(w)->isVisible()));
            if (!w->importing()) {
                loadedFirst = true;
                QCoreApplication::exit(0);
                return;
            }
            pressCtrlQ(progressOf(w));
            return;
        }
        // Start Mining waits for the file, its progress modal in front; the
        // quit comes while it waits.
        QTimer::singleShot(0, this, [&] {
            QVERIFY(progressOf(w) && progressOf(w)->isVisible() && progressOf(w)->isModal());
            QVERIFY(w->importing());
            if (quit == Quit::SignalWhileACommandWaits) {
                std::raise(SIGTERM);
            } else {
                // As the window manager brings a modal window to the front.
                QApplication::setActiveWindow(progressOf(w));
                pressCtrlQ(progressOf(w));
            }
        });
        w->StartMining->click();
        // The command gave up with the window still there; the window
        // closes after it.
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->hits[0]->text(), QString());
    });
    QTimer hang; // a quit that is lost fails instead of blocking
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    hang.start(60000);
    QCOMPARE(QApplication::exec(), 0);
    // The last window closing posted a quit of its own, which would close
    // the next test's window.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    QVERIFY(!QTest::currentTestFailed());
    if (loadedFirst)
        QSKIP("the file loaded before its progress showed: a machine this fast needs a larger file");

    // The load was cancelled, not waited for, and the window is gone.
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(cancelled.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    QCOMPARE(SearchStringStore::parse(storeContent()).value(4), QStringLiteral("typed before quitting"));
}

void TestWindow1Quit::quitBeforeAFileStartsLoading()
{
    // `orelode FILE` ended at once: the signal is handled while the window
    // makes ready for the file, and closes it under the load's start.
    QPointer<Window1> w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClicks(w->strings[2], QStringLiteral("typed before the signal"));
    auto* loading = w->findChild<platform::TextLoading*>();
    QSignalSpy cancelled(loading, &platform::TextLoading::cancelled);
    std::raise(SIGTERM);
    w->importTextFile(large);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    // Closed and saved, and no load left running after it.
    QVERIFY(!w || (!w->isVisible() && !w->importing()));
    QCOMPARE(SearchStringStore::parse(storeContent()).value(2), QStringLiteral("typed before the signal"));
}

void TestWindow1Quit::storeThatCannotBeReplacedIsNotOffered_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("quitWithoutSaving"); // the answer; else Cancel

    QTest::newRow("named pipe, quit") << Store::NamedPipe << "named pipe" << true;
    QTest::newRow("named pipe, cancel") << Store::NamedPipe << "named pipe" << false;
    QTest::newRow("folder, quit") << Store::Folder << "folder" << true;
    QTest::newRow("mode 0000, quit") << Store::ReadOnlyUnreadable << "read-only" << true;
}

void TestWindow1Quit::storeThatCannotBeReplacedIsNotOffered()
{
    QFETCH(Store, store);
    QFETCH(QString, reason);
    QFETCH(bool, quitWithoutSaving);

    QVERIFY(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
    const QByteArray name = QFile::encodeName(storePath());
    switch (store) {
    case Store::NamedPipe: // opening it to read would wait for a writer
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        break;
    case Store::Folder:
        QVERIFY(QDir().mkpath(storePath()));
        break;
    case Store::ReadOnlyUnreadable: {
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("saved before\n") > 0);
        f.close();
        QVERIFY(::chmod(name.constData(), 0) == 0);
        break;
    }
    }
    struct stat before {};
    QVERIFY(::lstat(name.constData(), &before) == 0);

    QPointer<Window1> w = Window1::shared(); // reports the store, and does not hang
    QCOMPARE(fakeDesktop().errors.size(), 1);
    QTest::keyClicks(w->strings[0], QStringLiteral("typed"));
    fakeDesktop().dialogAnswers.push_back(quitWithoutSaving ? platform::DialogButton::Action
                                                            : platform::DialogButton::Cancel);
    QCOMPARE(w->close(), quitWithoutSaving);

    // One question, offering only what can be done: no Replace.
    QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(1));
    const platform::MessageDialog& asked = fakeDesktop().dialogs[0];
    QCOMPARE(asked.actionCaption, QStringLiteral("Quit Without Saving"));
    QCOMPARE(asked.alternateCaption, QString());
    QCOMPARE(asked.cancelCaption, QStringLiteral("Cancel"));
    QVERIFY2(asked.explanation.contains(storePath()) && asked.explanation.contains(reason),
             qPrintable(asked.explanation));
    QCOMPARE(fakeDesktop().errors.size(), 1);
    struct stat after {};
    QVERIFY(::lstat(name.constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    ::chmod(name.constData(), 0600);
    if (quitWithoutSaving) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    } else {
        QVERIFY(w->isVisible());
    }
}

ORELODE_TEST_MAIN(TestWindow1Quit)
#include "tst_window1_quit.moc"
