/*
 * Feeds small files to the main window through the Open command, the command line and a drop, and
 * compares what the text area and the character total then show. The loaded text is expected
 * behind five line breaks, and the total counts those breaks too. Decoding is also tested alone,
 * by passing bytes straight to decodeTextFile(). init() takes the window from Window1::shared()
 * and cleanup() deletes it, so no test may keep a pointer to it. Answers for the file dialog have
 * to be queued in fakeDesktop() before the command that asks for them.
 */
#include "mining/text_import.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

class TestImport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of the first init(), so the App is started before any test
    // dispatches a menu command to it.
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
    void utf16OddFinalByteIsKept_data();
    void utf16OddFinalByteIsKept();

private:
    QString file(const QByteArray& content);
    void openThroughTheMenu(const QString& path);

    QTemporaryDir dir;
    // Numbers the files in `dir`, which lasts as long as the test object: without it a later test
    // would write over an earlier test's file.
    int files = 0;
    Window1* w = nullptr;
};

void TestImport::init()
{
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    fakeDesktop().errors.clear();
}

void TestImport::cleanup()
{
    delete w;
}

// Writes `content` to a new file and returns its path. The local QFile closes on return, so the
// bytes are on disk before the caller loads them. The suffix names no known format, so only the
// content can decide the decoding. A failure ends the program, because QVERIFY cannot be used in a
// function that returns a value.
QString TestImport::file(const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("file%1.anything").arg(++files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the test file");
    return path;
}

// The callers compare the text directly afterwards, without waiting, so they rely on the load of a
// small file being finished when the command returns.
void TestImport::openThroughTheMenu(const QString& path)
{
    fakeDesktop().openAnswers << path; // an empty path cancels
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
}

void TestImport::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82") << QStringLiteral("caf\u00e9 \U0001F642");
    QTest::newRow("UTF-8 byte-order mark dropped") << QByteArray("\xef\xbb\xbf" "abc") << QStringLiteral("abc");
    // The length is given because the bytes hold NULs, at the first of which a plain C string
    // would end. The literal is split after the mark because `a` is a hex digit and would be read
    // as part of the \xfe escape.
    QTest::newRow("UTF-16 LE") << QByteArray("\xff\xfe" "a\0\xe9\0", 6) << QStringLiteral("a\u00e9");
    QTest::newRow("UTF-16 BE") << QByteArray("\xfe\xff\0a\0\xe9", 6) << QStringLiteral("a\u00e9");
    QTest::newRow("Latin-1: not valid UTF-8") << QByteArray("caf\xe9 cr\xe8me") << QStringLiteral("caf\u00e9 cr\u00e8me");
    QTest::newRow("NUL and control bytes kept") << QByteArray("a\0b\x01", 4)
                                                << QString::fromLatin1("a\0b\x01", 4);
    // 0x80 cannot begin a UTF-8 character, and ff fe is no byte-order mark when it is not at the
    // start, so the four bytes become four Latin-1 characters.
    QTest::newRow("binary: every byte kept") << QByteArray("\x80\xff\xfe\x00", 4)
                                             << QString::fromLatin1("\x80\xff\xfe\x00", 4);
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestImport::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeTextFile(bytes), text);
}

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
    // Four characters and five breaks make 9.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("\n\n\n\n\ncaf\u00e9") << QStringLiteral("9");
}

void TestImport::loadsBehindFiveLineBreaks()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, chars);
    // Mining "old" in "old text" sets the first count to 1. The loaded texts do not contain "old",
    // so a count still at 1 afterwards shows that loading did not mine again.
    w->EditField1->setPlainText(QStringLiteral("old text"));
    w->strings[0]->setText(QStringLiteral("old"));
    w->StartMining->click();
    // init() clears only the errors, so titles and folders recorded by earlier tests would still
    // be in these lists.
    fakeDesktop().openTitles.clear();
    fakeDesktop().openFolders.clear();

    openThroughTheMenu(file(content));

    QCOMPARE(fakeDesktop().openTitles, QStringList{QStringLiteral("Select a Text file")});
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
    // 5 breaks and the 6 letters of "second"; had the second file been added to the first, the
    // total would be 21.
    QCOMPARE(w->NoChars->text(), QStringLiteral("11"));
}

void TestImport::cancelOnlyUpdatesTheTotal()
{
    w->EditField1->setPlainText(QStringLiteral("typed \U0001F642"));
    openThroughTheMenu(QString());
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("typed \U0001F642"));
    // Six characters for "typed " and one for the emoji, which is two UTF-16 units in a QString
    // and four bytes in UTF-8: the total counts code points.
    QCOMPARE(w->NoChars->text(), QStringLiteral("7"));
}

void TestImport::unreadableFileIsReportedAndChangesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // Both rows fail for every user, root included, which a file without read permission would
    // not.
    QTest::newRow("vanished") << dir.filePath(QStringLiteral("gone.txt")) << QStringLiteral("No such file");
    QTest::newRow("a folder") << dir.path() << QStringLiteral("folder");
}

void TestImport::unreadableFileIsReportedAndChangesNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    w->EditField1->setPlainText(QStringLiteral("kept"));
    // "kept" has 4 characters, so 99 survives only if the failed load does not recount; a
    // cancelled dialog, by contrast, does refresh the total.
    w->NoChars->setText(QStringLiteral("99"));
    // From a real menu action, so the error travels as it does for the
    // person: out of the handler to the event boundary.
    fakeDesktop().openAnswers << path;
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fakeDesktop().errors.size(), 1);
    QVERIFY2(fakeDesktop().errors[0].contains(path) && fakeDesktop().errors[0].contains(reason),
             qPrintable(fakeDesktop().errors[0]));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("99"));
}

void TestImport::fileFromTheCommandLine()
{
    App::instance()->start(file("from the command line"));
    // Retried while events are processed, since the load need not be finished when start()
    // returns.
    QTRY_COMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\nfrom the command line"));
    QCOMPARE(w->NoChars->text(), QStringLiteral("26"));
}

void TestImport::droppedFile()
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file("dropped"))});
    for (QWidget* target : {static_cast<QWidget*>(w->EditField1->viewport()), static_cast<QWidget*>(w)}) {
        // Emptied before each drop, or the second target would pass on the text left by the first.
        w->EditField1->clear();
        // As the window system delivers a drop: entering first, then dropping.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\ndropped"));
    }
}

void TestImport::utf16OddFinalByteIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("LE") << QByteArray("\xff\xfe" "a\0" "b", 5) << QStringLiteral("a\ufffd");
    QTest::newRow("BE") << QByteArray("\xfe\xff" "\0a" "b", 5) << QStringLiteral("a\ufffd");
    QTest::newRow("mark and one byte") << QByteArray("\xff\xfe" "b") << QStringLiteral("\ufffd");
    // 3d d8 is the little-endian high surrogate D83D. It stays unpaired, and the single byte after
    // it becomes a replacement character of its own instead of being joined to it.
    QTest::newRow("high surrogate, then one byte") << QByteArray("\xff\xfe" "\x3d\xd8" "b", 5)
                                                   << (QString(QChar(0xD83D)) + QChar(0xFFFD));
    QTest::newRow("even: nothing added") << QByteArray("\xff\xfe" "a\0", 4) << QStringLiteral("a");
}

void TestImport::utf16OddFinalByteIsKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeTextFile(bytes), text);
    // File > Open shows it: half a character is not silently dropped.
    openThroughTheMenu(file(bytes));
    QCOMPARE(w->EditField1->toPlainText(), QStringLiteral("\n\n\n\n\n") + text);
}

ORELODE_TEST_MAIN(TestImport)
#include "tst_import.moc"
