/*
 * Checks how the bytes of a file, or a large paste, become the text of the main window's text
 * area. A test puts known text into the window, queues the answer to the file dialog in
 * fakeDesktop(), triggers the open, and then compares text, character total, hit counts and
 * reported errors. Loading goes on in the background, so results are polled for while the event
 * loop runs. The decoding cases call decodeTextFile() directly, without a window. The large-text
 * cases press buttons while a load or paste is still going on, to see that the command waits for
 * it or is dropped with it.
 */
#include "core/line_breaker.h"
#include "core/text_import.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QMimeData>
#include <QClipboard>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orelode;

namespace {

// The three ways a file reaches the text area.
enum class Route { Menu, CommandLine, Drop };

// Watches a named pipe for a reader: opening one for reading waits for a
// writer, so a reader that appears is let go (it reads an empty pipe) and
// counted, instead of blocking the test for ever.
class PipeWatch {
public:
    // Starting the thread is the last step of construction: thread_ is declared after the other
    // fields, so path_, stop_ and readers_ are ready before watch() uses them.
    explicit PipeWatch(const QString& path)
        : path_(QFile::encodeName(path)), thread_([this] { watch(); })
    {
    }
    ~PipeWatch()
    {
        // Must come before join(), which would otherwise wait for ever. The loop notices it after
        // at most about one 10 ms sleep.
        stop_ = true;
        thread_.join();
    }
    // Counts successful opens, not distinct readers: one that stays open is counted again on the
    // next round. Zero is therefore the value worth comparing with.
    int readers() const { return readers_; }

private:
    void watch()
    {
        while (!stop_) {
            // Without a reader this fails at once (ENXIO).
            if (const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                ++readers_;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QByteArray path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
    // Keep this field last. Moved above the flags, the thread could read them before they are
    // initialised.
    std::thread thread_;
};

} // namespace

// Qt Test runs the private slots as tests, calls a slot ending in _data for the rows of its
// namesake, and calls init() and cleanup() around each row. The helpers stand under plain private
// so that they are not run as tests.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { App::instance()->start(); }
    void init();
    void cleanup();
    void decoding_data();
    void decoding();
    void loadsBehindFiveLineBreaks_data();
    void loadsBehindFiveLineBreaks();
    void importingTwiceReplaces();
    void cancelOnlyUpdatesTheTotal();
    void unreadableFileIsReportedAndChangesNothing_data();
    void unreadableFileIsReportedAndChangesNothing();
    void fileFromTheCommandLine();
    void droppedFile();
    void notAnOrdinaryFileIsRefused_data();
    void notAnOrdinaryFileIsRefused();
    void fileLargerThanMemoryIsRefused_data();
    void fileLargerThanMemoryIsRefused();
    void utf16OddFinalByteIsKept_data();
    void utf16OddFinalByteIsKept();
    void windowAnswersWhileALargeFileLoads();
    void commandPressedWhileLoadingWaitsForTheText_data();
    void commandPressedWhileLoadingWaitsForTheText();
    void cancelLeavesTheTextAsItWas();
    void commandPressedWhilePastingWaitsForThePaste_data();
    void commandPressedWhilePastingWaitsForThePaste();

private:
    QString file(const QByteArray& content);
    void openThroughTheMenu(const QString& path);
    void openBy(Route route, const QString& path);
    void waitForImport();

    // Held as a member because the test row stores just the socket's path: the server has to go on
    // listening after the data function has returned.
    std::unique_ptr<QLocalServer> socketOwner;

    // Shared by all tests and removed with its contents when the test object goes, so names inside
    // it must not clash between tests.
    QTemporaryDir dir;
    // Number of the last file made by file(); it is not reset between tests, which keeps the names
    // unique.
    int files = 0;
    // Valid from init() to cleanup(). Data functions run outside that span and must not use it.
    Window1* w = nullptr;
};

void TestImport::init()
{
    // Relies on shared() handing out a live window again after cleanup() has deleted the previous
    // one.
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Tests compare the number of errors with exactly 1, so messages left by an earlier row would
    // break them.
    fakeDesktop().errors.clear();
}

void TestImport::cleanup()
{
    delete w;
}

// Writes the bytes to a new numbered file and returns its path. The file is closed, and so
// flushed, when f goes out of scope, before the caller can open it. Failure ends the run through
// qFatal, since QVERIFY contains a plain return and cannot be used in a function that returns a
// value.
QString TestImport::file(const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("file%1.anything").arg(++files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the test file");
    return path;
}

// For opens that are expected to succeed or be cancelled. The answer has to be queued before the
// command is dispatched, because the command asks for it. Tests that expect an error go through a
// key press instead.
void TestImport::openThroughTheMenu(const QString& path)
{
    fakeDesktop().openAnswers << path; // an empty path cancels
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
    waitForImport();
}

// Polls for up to 60 seconds while events are processed, and returns at once if nothing is
// loading, as after a cancelled dialog. A timeout is recorded as a failure, but QVERIFY leaves
// just this helper, so the caller carries on.
void TestImport::waitForImport()
{
    // The file loads on its own thread; the window answers meanwhile.
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
}

void TestImport::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82") << QStringLiteral("caf\u00e9 \U0001F642");
    // The literal is split because a, b and c are hexadecimal digits and would otherwise be read
    // as part of the last escape.
    QTest::newRow("UTF-8 byte-order mark dropped") << QByteArray("\xef\xbb\xbf" "abc") << QStringLiteral("abc");
    // The length is given since the bytes contain NUL, where the one-argument constructor would
    // stop. Here 6 bytes are a 2-byte mark and two 2-byte characters.
    QTest::newRow("UTF-16 LE") << QByteArray("\xff\xfe" "a\0\xe9\0", 6) << QStringLiteral("a\u00e9");
    QTest::newRow("UTF-16 BE") << QByteArray("\xfe\xff\0a\0\xe9", 6) << QStringLiteral("a\u00e9");
    // In UTF-8, E9 opens a three-byte sequence, but a space follows it. The text as a whole is
    // then read as Latin-1, one character per byte.
    QTest::newRow("Latin-1: not valid UTF-8") << QByteArray("caf\xe9 cr\xe8me") << QStringLiteral("caf\u00e9 cr\u00e8me");
    QTest::newRow("NUL and control bytes kept") << QByteArray("a\0b\x01", 4)
                                                << QString::fromLatin1("a\0b\x01", 4);
    // FF FE counts as a byte-order mark at the very start only. Here 80 comes first, which cannot
    // begin a UTF-8 character either, so the bytes are taken as Latin-1.
    QTest::newRow("binary: every byte kept") << QByteArray("\x80\xff\xfe\x00", 4)
                                             << QString::fromLatin1("\x80\xff\xfe\x00", 4);
    // A null QString equals an empty one, so this row accepts either from the decoder.
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestImport::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeTextFile(bytes), text);
}

// The expected total is the number of characters plus the five line breaks: "abc" gives 3 + 5 = 8,
// and "a\n\nb\n" gives 5 + 5 = 10. In the Latin-1 row the accented letter counts once, giving 4 +
// 5 = 9.
void TestImport::loadsBehindFiveLineBreaks_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("chars");
    QTest::newRow("no final line break") << QByteArray("abc") << QStringLiteral("\n\n\n\n\nabc")
                                         << QStringLiteral("8");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("\n\n\n\n\n") << QStringLiteral("5");
    QTest::newRow("blank lines and final break kept") << QByteArray("a\n\nb\n")
                                                      << QStringLiteral("\n\n\n\n\na\n\nb\n") << QStringLiteral("10");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("\n\n\n\n\ncaf\u00e9") << QStringLiteral("9");
}

void TestImport::loadsBehindFiveLineBreaks()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, chars);
    w->EditField1->setPlainText(QStringLiteral("old text"));
    w->strings[0]->setText(QStringLiteral("old"));
    // Counts "old" in "old text" before the import, so the hit field shows 1. None of the imported
    // texts contains "old"; a 1 that is still there afterwards proves that importing did not count
    // again.
    w->StartMining->click();
    // Both lists keep growing across tests, so they are emptied for the comparison with this
    // single open.
    fakeDesktop().openTitles.clear();
    fakeDesktop().openFolders.clear();

    openThroughTheMenu(file(content));

    QCOMPARE(fakeDesktop().openTitles, QStringList{QStringLiteral("Select a Text file")});
    // value(0) yields an empty string if no folder was recorded, which fails the check instead of
    // reading past the end of the list.
    QVERIFY(QFileInfo(fakeDesktop().openFolders.value(0)).isDir());
    QCOMPARE(w->EditField1->toPlainText(), text);
    QCOMPARE(w->NoChars->text(), chars);
    QCOMPARE(w->hits[0]->text(), QStringLiteral("1")); // counts wait for the next Start Mining
    QCOMPARE(w->focusWidget(), w->EditField1);
    QVERIFY(w->StartMining->isDefault());
}

void TestImport::importingTwiceReplaces()
{
    openThroughTheMenu(file("first"));
    openThroughTheMenu(file("second"));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\nsecond"));
    // Five line breaks and the 6 letters of "second"; text left over from the first import would
    // raise the total.
    QCOMPARE(w->NoChars->text(), QStringLiteral("11"));
}

// Cancelling leaves the text alone but still refreshes the total. The expected 7 is six characters
// of "typed " plus one emoji, although a QString stores the emoji as two units.
void TestImport::cancelOnlyUpdatesTheTotal()
{
    w->EditField1->setPlainText(QStringLiteral("typed \U0001F642"));
    openThroughTheMenu(QString());
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("typed \U0001F642"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("7"));
}

void TestImport::unreadableFileIsReportedAndChangesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // This path is never created, so opening it fails as if the file had been removed after it was
    // chosen.
    QTest::newRow("vanished") << dir.filePath(QStringLiteral("gone.txt")) << QStringLiteral("No such file");
    QTest::newRow("a folder") << dir.path() << QStringLiteral("folder");
}

void TestImport::unreadableFileIsReportedAndChangesNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    w->EditField1->setPlainText(QStringLiteral("kept"));
    // A marker that cannot be a real total, since "kept" has 4 characters. If the failed open
    // refreshed the field, 99 would be gone.
    w->NoChars->setText(QStringLiteral("99"));
    // From a real menu action, so the error travels as it does for the
    // person: out of the handler to the event boundary.
    fakeDesktop().openAnswers << path;
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(fakeDesktop().errors.size(), 1);
    QVERIFY2(fakeDesktop().errors[0].contains(path) && fakeDesktop().errors[0].contains(reason),
             qPrintable(fakeDesktop().errors[0]));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("99"));
}

void TestImport::fileFromTheCommandLine()
{
    App::instance()->start(file("from the command line"));
    QTRY_COMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\nfrom the command line"));
    // 21 characters from the file and five line breaks.
    QCOMPARE(w->NoChars->text(), QStringLiteral("26"));
}

void TestImport::droppedFile()
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file("dropped"))});
    // A drop may land on the text area's viewport or elsewhere on the window, and both have to
    // load the file.
    for (QWidget* target : {static_cast<QWidget*>(w->EditField1->viewport()), static_cast<QWidget*>(w)}) {
        // Without this the second round would pass on the text loaded by the first.
        w->EditField1->clear();
        // As the window system delivers a drop: entering first, then dropping.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\ndropped"));
    }
}

// Triggers an open by the given route and returns without waiting for the outcome; callers poll
// for the error or the text themselves.
void TestImport::openBy(Route route, const QString& path)
{
    switch (route) {
    case Route::Menu:
        // From a real menu action, so the error travels as it does for the
        // person.
        fakeDesktop().openAnswers << path;
        QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
        break;
    case Route::CommandLine:
        App::instance()->start(path);
        break;
    case Route::Drop: {
        // Lives only until the end of this case, so the drop handler has to take the path out of
        // it before sendEvent() returns.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->EditField1->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->EditField1->viewport(), &drop);
        break;
    }
    }
}

// Makes the special files in the shared folder and then lists them with the reason expected in the
// message. The link row shows that the type of the target decides, not that of the link.
void TestImport::notAnOrdinaryFileIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
        qFatal("cannot make the named pipe");
    const QString linkToPipe = dir.filePath(QStringLiteral("link to pipe.txt"));
    if (!QFile::link(pipe, linkToPipe))
        qFatal("cannot link to the named pipe");
    socketOwner = std::make_unique<QLocalServer>();
    socketOwner->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = dir.filePath(QStringLiteral("socket"));
    if (!socketOwner->listen(socket))
        qFatal("cannot make the socket");

    // Reading this device never reaches an end, so it has to be refused by its type and not by its
    // size.
    QTest::newRow("device without end") << QStringLiteral("/dev/zero") << QStringLiteral("it is a device");
    QTest::newRow("named pipe") << pipe << QStringLiteral("it is a named pipe");
    QTest::newRow("link to a named pipe") << linkToPipe << QStringLiteral("it is a named pipe");
    QTest::newRow("socket") << socket << QStringLiteral("it is a socket");
    // Block devices differ between machines, so the first one by name is used, and where there is
    // none the row is left out. QDir::System is needed for device files to be listed. stat() looks
    // at the type without opening the device.
    QDir devices(QStringLiteral("/dev"));
    for (const QString& name : devices.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat info {};
        if (::stat(QFile::encodeName(devices.filePath(name)).constData(), &info) == 0 && S_ISBLK(info.st_mode)) {
            QTest::newRow("block device") << devices.filePath(name) << QStringLiteral("it is a device");
            break;
        }
    }
}

void TestImport::notAnOrdinaryFileIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // Watches the pipe during all three routes. It is a local object so that a failed check, which
    // returns early, still stops and joins the thread.
    const PipeWatch watch(dir.filePath(QStringLiteral("pipe")));
    for (const Route route : {Route::Menu, Route::CommandLine, Route::Drop}) {
        fakeDesktop().errors.clear();
        w->EditField1->setPlainText(QStringLiteral("kept"));
        w->NoChars->setText(QStringLiteral("99"));
        openBy(route, path);
        QTRY_COMPARE(fakeDesktop().errors.size(), 1);
        const QString& error = fakeDesktop().errors[0];
        // The path must appear in double quotes in the message, next to the reason.
        QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(path)) && error.contains(reason), qPrintable(error));
        QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(w->NoChars->text(), QStringLiteral("99"));
    }
    QCOMPARE(watch.readers(), 0); // the pipe was never opened for reading
}

// At four bytes of memory per byte of file, 4096 allows 4096 / 4 = 1024 bytes, so that size is
// accepted and 1025, needing 4100, is refused. The five line breaks put in front are not charged,
// or the first row would fail.
void TestImport::fileLargerThanMemoryIsRefused_data()
{
    QTest::addColumn<qint64>("memory"); // -1: what this machine has free
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");
    // The text area holds a file's text in four bytes of memory per byte.
    QTest::newRow("fits exactly") << qint64(4096) << qint64(1024) << false;
    QTest::newRow("one byte too many") << qint64(4096) << qint64(1025) << true;
    QTest::newRow("far too large") << qint64(4096) << (qint64(1) << 30) << true;
    // The cast comes before the shift because 1 << 40 does not fit an int. The file would need 4
    // TiB of free memory.
    QTest::newRow("1 TiB against this machine") << qint64(-1) << (qint64(1) << 40) << true;
}

void TestImport::fileLargerThanMemoryIsRefused()
{
    QFETCH(qint64, memory);
    QFETCH(qint64, size);
    QFETCH(bool, refused);
    // Sparse: a file of any size costs no disk.
    const QString path = file({});
    if (!QFile::resize(path, size))
        QSKIP("this file system cannot hold a file that large");
    setMemoryForText(memory < 0 ? std::nullopt : std::optional<qint64>(memory));
    // Runs on early returns as well. A limit of 4096 left in place would make later tests' files
    // of some 64 MB be refused.
    const auto restore = qScopeGuard([] { setMemoryForText(std::nullopt); });
    for (const Route route : {Route::Menu, Route::CommandLine, Route::Drop}) {
        fakeDesktop().errors.clear();
        w->EditField1->setPlainText(QStringLiteral("kept"));
        w->NoChars->setText(QStringLiteral("99"));
        openBy(route, path);
        if (!refused) {
            // The unwritten part of a sparse file reads as zero bytes, and each becomes one NUL
            // character: 5 + 1024 = 1029 in the accepted row.
            QTRY_COMPARE(w->NoChars->text(), QString::number(5 + size));
            QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\n") + QString(size, QChar(0)));
            QCOMPARE(fakeDesktop().errors, QStringList());
            continue;
        }
        QTRY_COMPARE(fakeDesktop().errors.size(), 1);
        const QString& error = fakeDesktop().errors[0];
        QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(path)) && error.contains(QStringLiteral("memory")),
                 qPrintable(error));
        QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(w->NoChars->text(), QStringLiteral("99"));
    }
}

// After the 2-byte mark, UTF-16 takes bytes in pairs. A single byte left at the end becomes one
// U+FFFD: FF FE 61 00 62 gives "a" and then the replacement character.
void TestImport::utf16OddFinalByteIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("LE") << QByteArray("\xff\xfe" "a\0" "b", 5) << QStringLiteral("a\ufffd");
    QTest::newRow("BE") << QByteArray("\xfe\xff" "\0a" "b", 5) << QStringLiteral("a\ufffd");
    QTest::newRow("mark and one byte") << QByteArray("\xff\xfe" "b") << QStringLiteral("\ufffd");
    QTest::newRow("high surrogate, then one byte") << QByteArray("\xff\xfe" "\x3d\xd8" "b", 5)
                                                   << (QString(QChar(0xD83D)) + QChar(0xFFFD));
    QTest::newRow("even: nothing added") << QByteArray("\xff\xfe" "a\0", 4) << QStringLiteral("a");
}

void TestImport::utf16OddFinalByteIsKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeTextFile(bytes), text);
    // File > Open shows it: half a character is not silently dropped. The
    // text area holds UTF-8, where a surrogate left alone shows as U+FFFD.
    openThroughTheMenu(file(bytes));
    // In the surrogate row the decoder returns D83D FFFD, while the text area is expected to show
    // FFFD FFFD.
    QCOMPARE(w->EditField1->toPlainText(),
             QStringLiteral("\n\n\n\n\n") + QString(text).replace(QChar(0xD83D), QChar::ReplacementCharacter));
}

namespace {

// Some 64 MB of words in short lines: long enough to load that the window
// is seen answering, and that Cancel comes before the end.
const QByteArray kLargeTextLine("the cat sat on the mat and looked at the dog, then slept");

// Repeats the line as often as it fits into 64 MiB: 56 characters and a break are 57 bytes, so
// 67108864 / 57 gives 1177348 lines or 67108836 bytes. It ends in a line break, so text appended
// by a test starts a line of its own. The line must not contain "words", which other tests count.
QByteArray largeText()
{
    return (kLargeTextLine + '\n').repeated(qsizetype(64) * 1024 * 1024 / (kLargeTextLine.size() + 1));
}

// Finds the dialog by its object name and returns null if there is none yet. Tests also call it
// after a load has ended, so the dialog is expected to be hidden then, not deleted.
QProgressDialog* progressOf(Window1* w)
{
    return w->findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
}

} // namespace

void TestImport::windowAnswersWhileALargeFileLoads()
{
    const QByteArray content = largeText();
    const QString path = file(content);
    w->EditField1->setPlainText(QStringLiteral("old"));
    int ticks = 0;
    QTimer timer;
    // The count can rise only while the event loop runs, which makes it a measure of whether the
    // window still answers.
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(5);
    fakeDesktop().openAnswers << path;
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
    QVERIFY(w->importing()); // the menu command is back before the file is in
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("old"));
    // Taken after the menu command has returned, so that ticks from before the wait do not count.
    const int ticksAtStart = ticks;
    // The file's first screen shows first, read-only, then the whole file.
    std::vector<std::pair<bool, std::string>> shown; // previewing, text's start
    // Connected before the event loop runs again, so that both changes are recorded. The 40 bytes
    // read are the five line breaks and the first 35 bytes of the file.
    connect(w->EditField1, &platform::TextArea::textChanged, this, [&] {
        shown.emplace_back(w->EditField1->previewing(), w->EditField1->document().read(0, 40));
    });
    waitForImport();
    QCOMPARE(shown.size(), std::size_t(2));
    QVERIFY(shown[0].first && !shown[1].first);
    QCOMPARE(shown[0].second, "\n\n\n\n\n" + content.left(35).toStdString());
    QCOMPARE(shown[1].second, shown[0].second);
    QVERIFY2(ticks > ticksAtStart, "the event loop stood still while the file loaded");
    QCOMPARE(w->NoChars->text(), QString::number(content.size() + 5));
    QCOMPARE(w->EditField1->document().size(), std::uint64_t(content.size() + 5));
    // Counted on the loading thread, the rows are those the text area draws.
    const orelode::WrapSettings wrap = w->EditField1->wrapSettings();
    // Built from the text area's own current settings, so the expected number of rows holds for
    // whatever font and width are in use.
    const orelode::LineBreaker breaker(*wrap.advances, wrap.width, wrap.tabDistance);
    const std::uint64_t rowsALine = breaker.countLines(kLargeTextLine.toStdString());
    // The five leading breaks make five empty rows, and the final break leaves one more at the
    // end. If a line wrapped into 2 rows, the total would be 5 + 1177348 * 2 + 1 = 2354702.
    QCOMPARE(w->EditField1->rowCount(), 5 + std::uint64_t(content.count('\n')) * rowsALine + 1);
    // The whole file in the stored text, counted where it lies.
    w->strings[0]->setText(QStringLiteral("cat"));
    w->StartMining->click();
    QCOMPARE(w->hits[0]->text(), QString::number(content.count("cat")));
}

void TestImport::commandPressedWhileLoadingWaitsForTheText_data()
{
    QTest::addColumn<QString>("command");
    // The second value is the object name by which the test looks up the button to press.
    QTest::newRow("Start Mining") << QStringLiteral("StartMining");
    QTest::newRow("Ad Hoc") << QStringLiteral("StartAdHoc");
    QTest::newRow("Find") << QStringLiteral("Find");
}

void TestImport::commandPressedWhileLoadingWaitsForTheText()
{
    QFETCH(QString, command);
    const QByteArray content = largeText() + "last words";
    w->EditField1->setPlainText(QStringLiteral("old words"));
    w->strings[0]->setText(QStringLiteral("words"));
    w->AdHocString->setText(QStringLiteral("words"));
    w->FindString->setText(QStringLiteral("last words"));
    fakeDesktop().openAnswers << file(content);
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
    QVERIFY(w->importing());
    bool progressShown = false;
    // Has to be queued before the click: click() does not return until the load is over, and this
    // runs in the event loop that turns meanwhile.
    QTimer::singleShot(0, this, [&] { progressShown = progressOf(w) && progressOf(w)->isVisible(); });
    w->findChild<QPushButton*>(command)->click();
    QVERIFY(!w->importing());
    QVERIFY(progressShown); // at once, while the command waited
    QVERIFY(!progressOf(w)->isVisible());
    // Start Mining and Ad Hoc find "words" once, in the appended "last words". Find reports a
    // position counted from 1: the match begins 10 characters before the end of the file, behind
    // five line breaks, hence - 10 + 5 + 1, which is 67108842 here.
    if (command == QLatin1String("StartMining"))
        QCOMPARE(w->hits[0]->text(), QStringLiteral("1"));
    else if (command == QLatin1String("StartAdHoc"))
        QCOMPARE(w->AdHocHits->text(), QStringLiteral("1"));
    else
        QCOMPARE(w->PValue->text(), QString::number(content.size() - 10 + 5 + 1));
}

void TestImport::cancelLeavesTheTextAsItWas()
{
    w->EditField1->setPlainText(QStringLiteral("kept words"));
    w->NoChars->setText(QStringLiteral("99"));
    w->strings[0]->setText(QStringLiteral("words"));
    // Emptied so that any count, even 0, would show that the command ran after all.
    w->hits[0]->setText(QString());
    fakeDesktop().openAnswers << file(largeText());
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
    // Cancel in the progress shown while Start Mining waits for the text.
    QTimer::singleShot(0, this, [&] {
        // The lookup gives no name and takes the first button found in the dialog, so it depends
        // on that being Cancel.
        if (QProgressDialog* progress = progressOf(w))
            progress->findChild<QPushButton*>()->click();
    });
    w->StartMining->click();
    QVERIFY(!w->importing());
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("kept words"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("99"));
    QCOMPARE(w->hits[0]->text(), QString()); // the command was dropped with the file
    QVERIFY(!progressOf(w)->isVisible());
    // Cancelling is the person's choice and must not be reported as an error.
    QCOMPARE(fakeDesktop().errors, QStringList());
    // The window goes on as before.
    w->StartMining->click();
    QCOMPARE(w->hits[0]->text(), QStringLiteral("1"));
}

void TestImport::commandPressedWhilePastingWaitsForThePaste_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Start Mining") << QStringLiteral("StartMining") << false;
    QTest::newRow("Find") << QStringLiteral("Find") << false;
    QTest::newRow("Start Mining, paste cancelled") << QStringLiteral("StartMining") << true;
}

// A paste large enough to be made ready in the background: a command that
// counts or searches the text waits for it, as for a file being opened.
void TestImport::commandPressedWhilePastingWaitsForThePaste()
{
    QFETCH(QString, command);
    QFETCH(bool, cancel);
    const QByteArray pasted = largeText() + "last words";
    w->EditField1->setPlainText(QStringLiteral("old words "));
    // Puts the cursor at the end, so the paste goes behind the old words and does not replace
    // them.
    w->EditField1->setCursorPosition(w->EditField1->document().size());
    w->strings[0]->setText(QStringLiteral("words"));
    w->hits[0]->setText(QString());
    w->FindString->setText(QStringLiteral("last words"));
    QApplication::clipboard()->setText(QString::fromLatin1(pasted));
    w->EditField1->paste();
    // Makes sure that the paste is still being prepared; otherwise the command below would have
    // nothing to wait for.
    QVERIFY(w->EditField1->pasting());
    bool progressShown = false;
    QTimer::singleShot(0, this, [&] {
        auto* progress = w->EditField1->findChild<QProgressDialog*>(QStringLiteral("PasteProgress"));
        // Recorded before Cancel is clicked, since the click may hide the dialog. Unlike the
        // import dialog, this one is looked up below the text area.
        progressShown = progress && progress->isVisible() && progress->isModal();
        if (cancel && progress)
            progress->findChild<QPushButton*>()->click();
    });
    w->findChild<QPushButton*>(command)->click();
    QVERIFY(!w->EditField1->pasting());
    QVERIFY(progressShown); // at once, while the command waited
    if (cancel) {
        QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("old words "));
        QCOMPARE(w->hits[0]->text(), QString()); // the command was dropped with the paste
        return;
    }
    // "old words " has 10 characters. A paste gets no five line breaks in front, unlike an opened
    // file.
    QCOMPARE(w->EditField1->document().size(), std::uint64_t(10 + pasted.size()));
    // "words" occurs once in the old text and once at the end of the paste. For Find, the match
    // begins 10 + (size - 10) characters in, and counting from 1 makes that size + 1.
    if (command == QLatin1String("StartMining"))
        QCOMPARE(w->hits[0]->text(), QStringLiteral("2"));
    else
        QCOMPARE(w->PValue->text(), QString::number(pasted.size() + 1));
}

// The class with Q_OBJECT is defined in this source file, so moc's output is included here, after
// the definition it needs.
ORELODE_TEST_MAIN(TestImport)
#include "tst_import.moc"
