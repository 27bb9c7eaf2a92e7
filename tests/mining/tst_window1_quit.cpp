#include "core/search_string_store.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QLineEdit>

#include <sys/stat.h>
#include <unistd.h>

using namespace orelode;

namespace {

QString storePath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orelode.plist");
}

void removeStore()
{
    QFile::remove(storePath());
    QDir(storePath()).removeRecursively();
}

enum class Store { NamedPipe, Folder, ReadOnlyUnreadable };

} // namespace

class TestWindow1Quit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storeThatCannotBeReplacedIsNotOffered_data();
    void storeThatCannotBeReplacedIsNotOffered();
};

void TestWindow1Quit::initTestCase()
{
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
