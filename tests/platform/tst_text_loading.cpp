/*
 * Loads files from a temporary folder through TextLoading and compares what arrives with a plain
 * conversion of the same bytes. A test writes its file, attaches signal spies, calls start() and
 * lets the event loop run until the result is signalled as a LoadedFile with its text, and in some
 * cases its line index and rows. Other tests interrupt or replace a load, and check that it then
 * reports what it should and nothing more. MappedFile is also tried directly, on files that are
 * empty, refused or cut short while open.
 */
#include "core/error.h"
#include "core/text_import.h"
#include "core/text_utf8.h"
#include "platform/mapped_file.h"
#include "platform/text_loading.h"
#include "support/run_elsewhere.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <numeric>

#include <sys/stat.h>

using namespace platform;

namespace {

// What the window shows for a file today, with "\n" breaks, as UTF-8 the
// way the window converts its text.
QByteArray shownText(const QByteArray& bytes)
{
    QString text = orelode::decodeTextFile(bytes);
    // The pairs go first: replacing single "\r" before them would turn each "\r\n" into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    orelode::Utf8Buffer buffer;
    const std::string_view utf8 = buffer.assign(text);
    // Copies the bytes, as the view must not be used once the local buffer is gone.
    return QByteArray(utf8.data(), qsizetype(utf8.size()));
}

QByteArray textOf(const orelode::LoadedText& loaded)
{
    const std::string_view bytes = loaded.text->bytes();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// A few MB of lines, each repeated with its number so that pieces differ.
QByteArray lines(const QByteArray& line, int count)
{
    QByteArray text;
    // Eight bytes more for each line hold a number of up to seven digits and the space, enough for
    // the largest count used here, 1,500,000.
    text.reserve(qsizetype(count) * (line.size() + 8));
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(i) + ' ' + line;
    return text;
}

// Gives the message of the error, or an empty string when the file could be read, so a caller has
// to check that it is not empty.
QString readWholeFileFailure(const QString& path)
{
    try {
        orelode::readWholeFile(path);
    } catch (const orelode::Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

// The slots share one folder, which is removed together with the object. A name may be written
// again by a later row or slot, which replaces the earlier content.
class TestTextLoading : public QObject {
    Q_OBJECT
private slots:
    void loadsWithProgress_data();
    void loadsWithProgress();
    void windowGoesOnDuringALoad();
    void cancelStopsTheLoad();
    void stopEndsEveryLoadBeforeItReturns();
    void newerLoadReplacesAnOlder();
    void refusedAsReadWholeFileRefuses_data();
    void refusedAsReadWholeFileRefuses();
    void mappedFileThatShrinks();
    void emptyFile();
    void firstScreenComesFirst_data();
    void firstScreenComesFirst();
    void loadedTextOutlivesChangesToTheFile_data();
    void loadedTextOutlivesChangesToTheFile();

private:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        // Closed on leaving the function, which writes out what is still buffered, so the file is
        // complete when the caller gets its path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir dir_;
};

void TestTextLoading::loadsWithProgress_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << lines("caf\xc3\xa9 \xe2\x82\xac line of text\n", 150000);
    QTest::newRow("Latin-1 with CRLF") << lines("caf\xe9 line of text\r\n", 150000);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end: "line\r\n" is 6 units, 12 bytes. The byte order mark in front is what tells the
    // encoding.
    QTest::newRow("UTF-16") << ("\xFF\xFE" + QByteArray("l\0i\0n\0e\0\r\0\n\0", 12).repeated(300000));
}

void TestTextLoading::loadsWithProgress()
{
    QFETCH(QByteArray, bytes);
    const QString path = write(QStringLiteral("text.txt"), bytes);
    TextLoading loading;
    // The spies are attached before start(), so that no report can be missed.
    QSignalSpy progress(&loading, &TextLoading::progress);
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    QSignalSpy failed(&loading, &TextLoading::failed);
    loading.start(path);
    QVERIFY(loading.isLoading());
    QCOMPARE(loaded.count(), 0); // never reported from inside start()
    QVERIFY(loaded.wait(60000));
    QCOMPARE(failed.count(), 0);
    QVERIFY(!loading.isLoading());
    QVERIFY(!progress.isEmpty());
    const QList<QVariant> last = progress.last();
    // The last report has to be of a finished load, its two numbers equal.
    QCOMPARE(last[0].toLongLong(), last[1].toLongLong());
    const auto text = loaded.first()[0].value<platform::LoadedFile>().text;
    const QByteArray expected = shownText(bytes);
    QCOMPARE(textOf(text), expected);
    // Counts code points, not bytes: "é" is one character here though it takes two bytes of UTF-8.
    QCOMPARE(text.characters, std::uint64_t(orelode::countCodePoints(expected.toStdString())));
    // Compared with the encoding of the bytes in the file, as the loaded text itself is UTF-8
    // whatever the file was.
    QCOMPARE(text.encoding, orelode::textEncoding(bytes));
}

void TestTextLoading::windowGoesOnDuringALoad()
{
    // Converted, so that the load takes a while: the event loop turns meanwhile.
    const QString path = write(QStringLiteral("slow.txt"), lines("na\xefve line of text\r\n", 1500000));
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    int ticks = 0;
    int ticksAtLoad = -1;
    QTimer timer;
    // Counts turns of the event loop: a timer of interval 0 fires whenever the loop has nothing
    // else to do. The count is kept at the moment `loaded` arrives, so turns after it don't help,
    // and -1 remains if it doesn't come.
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    connect(&loading, &TextLoading::loaded, this, [&] { ticksAtLoad = ticks; });
    loading.start(path);
    timer.start(0);
    QVERIFY(loaded.wait(60000));
    QVERIFY2(ticksAtLoad > 0, "the timer never fired while the file was loading");
}

void TestTextLoading::cancelStopsTheLoad()
{
    const QString path = write(QStringLiteral("cancelled.txt"), lines("caf\xe9 line\r\n", 1000000));
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    QSignalSpy failed(&loading, &TextLoading::failed);
    QSignalSpy cancelled(&loading, &TextLoading::cancelled);
    loading.start(path);
    loading.cancel();
    // The report comes by way of the event loop: wait() succeeds just for a signal sent while it
    // is waiting, so one sent from inside cancel() would not do.
    QVERIFY(cancelled.wait(60000));
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!loading.isLoading());

    // The next load after a cancelled one reports as usual.
    const QString small = write(QStringLiteral("after.txt"), "after\n");
    loading.start(small);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(textOf(loaded.first()[0].value<platform::LoadedFile>().text), QByteArray("after\n"));
    QCOMPARE(failed.count(), 0);
    // Still 1: the second load neither repeats the earlier report nor counts as cancelled.
    QCOMPARE(cancelled.count(), 1);
}

void TestTextLoading::stopEndsEveryLoadBeforeItReturns()
{
    const QString path = write(QStringLiteral("stopped.txt"), lines("caf\xe9 line\r\n", 1000000));
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    QSignalSpy failed(&loading, &TextLoading::failed);
    QSignalSpy cancelled(&loading, &TextLoading::cancelled);
    loading.stop(); // nothing loading: nothing to say
    QCOMPARE(cancelled.count(), 0);

    loading.start(path);
    loading.start(path); // the older one still winding down
    loading.stop();
    // Checked without running the event loop, so stop(), unlike cancel(), has to report before it
    // returns. Two loads were started but one report is due, as the first was already replaced by
    // the second.
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!loading.isLoading());
    // What the stopped threads posted says nothing.
    QTest::qWait(200);
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(cancelled.count(), 1);

    const QString small = write(QStringLiteral("after stop.txt"), "after\n");
    // Stopping ends the loads, not the object: it can be started again.
    loading.start(small);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(textOf(loaded.first()[0].value<platform::LoadedFile>().text), QByteArray("after\n"));
}

void TestTextLoading::newerLoadReplacesAnOlder()
{
    const QString first = write(QStringLiteral("first.txt"), lines("first\r\n", 1000000));
    const QString second = write(QStringLiteral("second.txt"), "second\r\n");
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    QSignalSpy cancelled(&loading, &TextLoading::cancelled);
    loading.start(first);
    loading.start(second);
    QVERIFY(loaded.wait(60000));
    // The first load's thread ends too, and says nothing.
    QTest::qWait(200);
    QCOMPARE(loaded.count(), 1);
    // The files differ in content, so this shows which load reported. The "\r\n" of the file
    // arrives as "\n".
    QCOMPARE(textOf(loaded.first()[0].value<platform::LoadedFile>().text), QByteArray("second\n"));
    // Being replaced is not the same as being cancelled, and is not signalled.
    QCOMPARE(cancelled.count(), 0);
}

void TestTextLoading::refusedAsReadWholeFileRefuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << dir_.filePath(QStringLiteral("missing.txt"));
    QTest::newRow("folder") << dir_.path();
    // Opening a named pipe to read normally waits until someone writes to it, and /dev/zero has no
    // end. Both must be refused up front, or the test would hang instead of failing.
    const QString pipe = dir_.filePath(QStringLiteral("pipe"));
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
        qFatal("cannot make a named pipe");
    QTest::newRow("named pipe") << pipe;
    QTest::newRow("device") << QStringLiteral("/dev/zero");
}

void TestTextLoading::refusedAsReadWholeFileRefuses()
{
    QFETCH(QString, path);
    // The message of readWholeFile() is the measure for the other two ways of opening, so a user
    // sees the same words whichever was used.
    const QString message = readWholeFileFailure(path);
    QVERIFY(!message.isEmpty());
    try {
        MappedFile::open(path);
        QFAIL("opened");
    } catch (const orelode::Error& e) {
        QCOMPARE(e.message(), message);
    }
    TextLoading loading;
    QSignalSpy failed(&loading, &TextLoading::failed);
    // On this path the error comes as a signal, not as an exception out of start().
    loading.start(path);
    QVERIFY(failed.wait(60000));
    QCOMPARE(failed.first()[0].toString(), message);
    QVERIFY(!loading.isLoading());
}

void TestTextLoading::mappedFileThatShrinks()
{
    // Another program cuts the file short while it is mapped: the pages past
    // its new end read as zeros, and the process lives on to say so.
    const QByteArray bytes(1 << 20, 'x');
    const QString path = write(QStringLiteral("shrinks.txt"), bytes);
    const std::shared_ptr<const MappedFile> file = MappedFile::open(path);
    QCOMPARE(file->bytes().size(), std::size_t(bytes.size()));
    // Touches a page before the file is cut. Offset 900000 below is read for the first time after
    // the cut, so its page can't have been loaded by this test earlier.
    QCOMPARE(file->bytes()[700000], 'x');
    QVERIFY(!file->changed());
    QVERIFY(QFile::resize(path, 1000));
    // The file now ends at 1000, so this page has nothing behind it. Reading such a page of a
    // mapping normally raises SIGBUS, which would end the process.
    QCOMPARE(file->bytes()[900000], '\0');
    // Still inside the file, so the content is unchanged.
    QCOMPARE(file->bytes()[10], 'x');
    QVERIFY(file->changed());

    // A second mapping is watched on its own.
    const std::shared_ptr<const MappedFile> other = MappedFile::open(write(QStringLiteral("other.txt"), bytes));
    QCOMPARE(other->bytes()[900000], 'x');
    QVERIFY(!other->changed());
}

void TestTextLoading::emptyFile()
{
    const QString path = write(QStringLiteral("empty.txt"), QByteArray());
    // A mapping of length zero is an error for mmap, so an empty file needs its own handling to
    // open and give no bytes. The temporary pointer keeps the file open until the whole expression
    // is done.
    QVERIFY(MappedFile::open(path)->bytes().empty());
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    loading.start(path);
    QVERIFY(loaded.wait(60000));
    const auto text = loaded.first()[0].value<platform::LoadedFile>().text;
    QVERIFY(text.text->bytes().empty());
    QCOMPARE(text.characters, std::uint64_t(0));
}

void TestTextLoading::firstScreenComesFirst_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("screen");
    // About 39 bytes a line, so close to 8 MB.
    const QByteArray big = lines("a line of the text, in \xc3\xa9 UTF-8\r\n", 200000); // over 4 MB
    QTest::newRow("large UTF-8, CRLF") << big << true;
    QTest::newRow("small file: no need") << big.left(1 << 20) << false;
    QTest::newRow("UTF-16: none") << (QByteArray("\xff\xfe", 2) + QByteArray(5 << 20, 'a')) << false;
    // No line break at all, so the first part has to end inside the paragraph.
    QTest::newRow("one long paragraph") << QByteArray(5 << 20, 'x') << true;
}

void TestTextLoading::firstScreenComesFirst()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, screen);
    const QString path = write(QStringLiteral("large.txt"), content);
    TextLoading loading;
    // Both signals add to the same list, so reports[0] is the first part and reports[1] the whole
    // text, provided they come in that order.
    std::vector<LoadedFile> reports; // in the order they came
    connect(&loading, &TextLoading::firstScreen, this, [&](const LoadedFile& f) { reports.push_back(f); });
    connect(&loading, &TextLoading::loaded, this, [&](const LoadedFile& f) { reports.push_back(f); });
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    loading.start(path);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(reports.size(), std::size_t(screen ? 2 : 1));
    if (!screen)
        return;
    const std::string_view head = reports[0].text.text->bytes();
    const std::string_view whole = reports[1].text.text->bytes();
    // The part must be smaller than the whole, or sending it ahead would gain nothing.
    QVERIFY(!head.empty() && head.size() <= TextLoading::kFirstScreenBytes && head.size() < whole.size());
    QCOMPARE(whole.substr(0, head.size()), head); // the same text, CRLF made "\n" alike
    if (content.contains('\n'))
        QCOMPARE(head.back(), '\n'); // whole paragraphs
    // The index sent with the first part covers that part alone, not the lines still to come.
    QCOMPARE(reports[0].index->newlineCount(), orelode::LineIndex::countIn(head));
}

void TestTextLoading::loadedTextOutlivesChangesToTheFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments"); // FILE: the loaded file; OTHER: another, of other text
    QTest::newRow("truncated to nothing") << "truncate" << QStringList{"-s", "0", "FILE"};
    // The file has 6,488,890 bytes, so this leaves a little under half.
    QTest::newRow("truncated to half") << "truncate" << QStringList{"-s", "3000000", "FILE"};
    // Writes from byte 100 * 4096 = 409,600 on. With notrunc the file keeps its length, so just
    // the content changes.
    QTest::newRow("overwritten in place") << "dd" << QStringList{"if=OTHER", "of=FILE", "bs=4096", "seek=100", "conv=notrunc"};
    // A rename puts another file under the same name, while the first lives on for as long as
    // something holds it open or mapped.
    QTest::newRow("replaced by another file") << "mv" << QStringList{"OTHER", "FILE"};
    QTest::newRow("deleted") << "rm" << QStringList{"FILE"};
}

// Another program changes the file after it is loaded: the loaded text, its
// lines and its rows stay those of the file as it was read.
void TestTextLoading::loadedTextOutlivesChangesToTheFile()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    const QByteArray bytes = lines("caf\xc3\xa9 \xe2\x82\xac a line of the text to keep\n", 150000); // over 4 MB
    const QString path = write(QStringLiteral("kept.txt"), bytes);
    // The byte 0xFF can't occur in UTF-8, so any of this content showing up in the loaded text
    // would be noticed.
    const QString other = write(QStringLiteral("other.txt"), QByteArray(300000, '\xff') + "\r\n");
    // Gives each character the same width, 7.0, so the expected rows depend on no font.
    const orelode::AdvanceTable advances([](char32_t, std::span<double, orelode::AdvanceTable::kPageSize> a) {
        std::fill(a.begin(), a.end(), 7.0);
    });
    // The deleter does nothing because the table is a local variable. It is declared before
    // `loading`, so it is destroyed after it and outlasts the load that uses it.
    const orelode::WrapSettings wrap{std::shared_ptr<const orelode::AdvanceTable>(&advances, [](auto*) {}), 140, 28};
    TextLoading loading;
    QSignalSpy loaded(&loading, &TextLoading::loaded);
    QSignalSpy failed(&loading, &TextLoading::failed);
    loading.start(path, wrap);
    QVERIFY(loaded.wait(60000));
    const LoadedFile file = loaded.first()[0].value<platform::LoadedFile>();

    runElsewhere(command, arguments, path, other);
    // A failed check inside the helper ends the helper, not this function, so it has to be asked
    // for here.
    if (QTest::currentTestFailed())
        return;
    QFile now(path);
    QVERIFY(!now.exists() || (now.open(QIODevice::ReadOnly) && now.readAll() != bytes)); // the change happened

    QCOMPARE(textOf(file.text), bytes); // every byte looked at once more
    QCOMPARE(file.text.characters, std::uint64_t(orelode::countCodePoints(bytes.toStdString())));
    QCOMPARE(file.index->bytes(), file.text.text->bytes());
    QCOMPARE(file.index->newlineCount(), std::uint64_t(150000));
    QCOMPARE(file.index->lineStart(150000), std::uint64_t(bytes.size()));
    // Uses the same table and numbers as `wrap`, so counting the rows again from the original
    // bytes must give what the load found.
    const orelode::LineBreaker breaker(advances, 140, 28);
    std::vector<std::uint32_t> rows;
    breaker.countParagraphLines(std::string_view(bytes.constData(), std::size_t(bytes.size())), rows);
    QCOMPARE(file.rows->paragraphCount(), std::uint64_t(rows.size()));
    // The start value makes the sum 64 bits wide; the type of the elements would not.
    QCOMPARE(file.rows->rowCount(), std::accumulate(rows.begin(), rows.end(), std::uint64_t(0)));
    QCOMPARE(failed.count(), 0);
}

// Runs with a QCoreApplication: the event loop is enough for the signals and timers here, and no
// display is needed.
QTEST_GUILESS_MAIN(TestTextLoading)
#include "tst_text_loading.moc"
