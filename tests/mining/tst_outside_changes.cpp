#include "mining/window1.h"
#include "support/fake_desktop.h"
#include "support/run_elsewhere.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/text_utf8.h"

// The main window with a file loaded from disk, while other programs change
// or remove that file: what the window shows, counts and finds is the file
// as it was read, and no change to it can make the window fail.

namespace {

constexpr int kLines = 120000;

// Lines of prose over 4 MB (a large file: its first screen shows first),
// each with "needle" once, a few characters past ASCII.
QByteArray prose()
{
    QByteArray text;
    for (int i = 0; i < kLines; ++i)
        text += "Line " + QByteArray::number(i) + ": the caf\xc3\xa9 needle, na\xc3\xafve and \xe2\x82\xac 5 more\n";
    return text;
}

} // namespace

class TestOutsideChanges : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowKeepsTheTextAsLoaded_data();
    void windowKeepsTheTextAsLoaded();
    void fileCutShortWhileLoading();

private:
    // Runs `command` with `arguments`, FILE and OTHER in them replaced by
    // the paths of the loaded file and of another file, as another program.
    void load(const QString& path);
    // Start Mining with "needle" in slot 1, as a person would.
    void startMining();
    // No failure of any kind was reported.
    void noFailure();

    QTemporaryDir dir_;
    QString path_;
    QString other_;
    Window1* w = nullptr;
};

void TestOutsideChanges::init()
{
    fakeDesktop().messages.clear();
    fakeDesktop().errors.clear();
    path_ = dir_.filePath(QStringLiteral("text.txt"));
    other_ = dir_.filePath(QStringLiteral("other.txt"));
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(prose()) > 0);
    QFile other(other_);
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(other.write(QByteArray(500000, '\xff') + "\r\nneedle\r\n") > 0); // not UTF-8, CRLF
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestOutsideChanges::cleanup()
{
    delete w;
    QFile::remove(path_);
    QFile::remove(other_);
}

void TestOutsideChanges::load(const QString& path)
{
    w->importTextFile(path);
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
}

void TestOutsideChanges::startMining()
{
    w->strings[0]->setText(QStringLiteral("needle"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
}

void TestOutsideChanges::noFailure()
{
    QCOMPARE(fakeDesktop().errors, QStringList());
    for (const QString& message : fakeDesktop().messages)
        QVERIFY2(!message.contains(QStringLiteral("memory")) && !message.contains(QStringLiteral("Cannot")),
                 qPrintable(message));
}

void TestOutsideChanges::windowKeepsTheTextAsLoaded_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("truncated to nothing") << "truncate" << QStringList{"-s", "0", "FILE"};
    QTest::newRow("truncated to half") << "truncate" << QStringList{"-s", "2500000", "FILE"};
    QTest::newRow("overwritten in place, not UTF-8")
        << "dd" << QStringList{"if=OTHER", "of=FILE", "bs=4096", "seek=1", "conv=notrunc"};
    QTest::newRow("replaced by another file") << "mv" << QStringList{"OTHER", "FILE"};
    QTest::newRow("deleted") << "rm" << QStringList{"FILE"};
}

void TestOutsideChanges::windowKeepsTheTextAsLoaded()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    load(path_);
    const std::string shown = "\n\n\n\n\n" + prose().toStdString(); // as an imported file begins
    QCOMPARE(w->EditField1->document().size(), std::uint64_t(shown.size()));

    runElsewhere(command, arguments, path_, other_);

    startMining();
    QCOMPARE(w->hits[0]->text(), QString::number(kLines));
    QCOMPARE(w->NoChars->text(), QString::number(orelode::countCodePoints(shown)));
    // To the end and back, drawn all the way: every page of the text read.
    w->EditField1->setFocus();
    QTest::keyClick(w->EditField1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(w->EditField1->cursorPosition(), std::uint64_t(shown.size()));
    w->EditField1->repaint();
    QScrollBar* bar = w->EditField1->verticalScrollBar();
    for (int step = 0; step <= 10; ++step) {
        bar->setValue(bar->maximum() / 10 * step);
        w->EditField1->repaint();
    }
    QTest::keyClick(w->EditField1, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w->EditField1->cursorPosition(), std::uint64_t(0));
    QVERIFY(w->EditField1->text() == shown);
    // Typed into and counted again: the person's edit and nothing else.
    QTest::keyClicks(w->EditField1, QStringLiteral("needle "));
    startMining();
    QCOMPARE(w->hits[0]->text(), QString::number(kLines + 1));
    noFailure();
}

// The file is cut to half while the window loads it, maybe before, maybe
// after its bytes are read: the text is then what was read, a beginning of
// the file at least as long as what is left of it, and is counted as shown.
void TestOutsideChanges::fileCutShortWhileLoading()
{
    const std::string whole = prose().toStdString();
    const std::size_t half = whole.find('\n', whole.size() / 2) + 1; // whole lines
    for (int round = 0; round < 3; ++round) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(whole.data(), qint64(whole.size())) == qint64(whole.size()));
        file.close();
        w->importTextFile(path_);
        runElsewhere(QStringLiteral("truncate"), {QStringLiteral("-s"), QString::number(half), QStringLiteral("FILE")}, path_);
        QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
        noFailure();
        const std::string text = w->EditField1->text();
        QVERIFY(text.starts_with("\n\n\n\n\n"));
        const std::string_view loaded = std::string_view(text).substr(5);
        QVERIFY(loaded.size() >= half);
        QVERIFY(std::string_view(whole).starts_with(loaded)); // never bytes the file did not hold
        startMining();
        QCOMPARE(w->NoChars->text(), QString::number(orelode::countCodePoints(text)));
        QTest::keyClick(w->EditField1, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w->EditField1->cursorPosition(), std::uint64_t(text.size()));
        w->EditField1->repaint();
        w->EditField1->clear();
    }
}

ORELODE_TEST_MAIN(TestOutsideChanges)
#include "tst_outside_changes.moc"
