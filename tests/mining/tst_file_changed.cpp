#include "mining/window1.h"
#include "platform/file_watch.h"
#include "platform/fitting_label.h"
#include "platform/line.h"
#include "support/fake_desktop.h"
#include "support/run_elsewhere.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Three lines with "ore" three times; its modification time an hour back,
// so that whatever writes it later leaves a time of its own.
const QByteArray kText = "ore one\nore two\nore three\n";

// Long enough for the watch to have looked at the file after the last
// notification, several times over.
constexpr int kQuiet = 5 * platform::FileWatch::kSettleMilliseconds;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// How another program changes the file, and what the file holds then; a
// null text for a file that is gone.
void changes()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("rewritten in place") << "printf XYZ | dd of=\"$1\" conv=notrunc status=none"
                                        << QByteArray("XYZ one\nore two\nore three\n");
    QTest::newRow("truncated") << "truncate -s 8 \"$1\"" << QByteArray("ore one\n");
    QTest::newRow("appended to") << "printf 'ore four\\n' >> \"$1\""
                                 << QByteArray("ore one\nore two\nore three\nore four\n");
    QTest::newRow("replaced by rename") << "printf 'new ore\\n' > \"$1.tmp\" && mv \"$1.tmp\" \"$1\""
                                        << QByteArray("new ore\n");
    // Only the time changes: telling that from a rewrite of the same size
    // would mean reading the whole file again, which may be gigabytes, so
    // the bar shows, and Reload gives the same text.
    QTest::newRow("touched") << "touch \"$1\"" << kText;
    QTest::newRow("removed") << "rm \"$1\"" << QByteArray();
}

} // namespace

class TestFileChanged : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void changeShowsTheBar_data();
    void changeShowsTheBar();
    void reloadLoadsTheFileAgain_data();
    void reloadLoadsTheFileAgain();
    void keepThisTextLeavesTheText_data();
    void keepThisTextLeavesTheText();
    void notificationWithoutChangeShowsNoBar_data();
    void notificationWithoutChangeShowsNoBar();
    void severalChangesShowOneBar();
    void fileWrittenWithoutPauseShowsTheBar();
    void anotherFileOpenedIsWatchedInstead();
    void resetStopsWatching();
    void removedFileComesBack();
    void barKeepsTheLayout_data();
    void barKeepsTheLayout();
    void barByKeyboard();

private:
    // Loads `path` as File > Open does and waits until it is in.
    void open(const QString& path);
    Window1* w = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void TestFileChanged::init()
{
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(QStringLiteral("text.txt"));
    writeFile(path, kText);
    fakeDesktop().messages.clear();
    fakeDesktop().errors.clear();
}

void TestFileChanged::cleanup()
{
    // Deleted rather than closed: closing the main window quits the program.
    delete w;
    dir.reset();
}

void TestFileChanged::open(const QString& file)
{
    fakeDesktop().openAnswers << file;
    w->getTextFile();
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
}

void TestFileChanged::changeShowsTheBar_data()
{
    changes();
}

void TestFileChanged::changeShowsTheBar()
{
    QFETCH(QString, script);
    open(path);
    const QString shown = w->NoChars->text();
    QCOMPARE(shown, QString::number(5 + kText.size()));
    QVERIFY(w->FileChanged->isHidden());

    runScriptElsewhere(script, path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QCOMPARE(w->FileChangedNote->text(), QStringLiteral("The file changed on disk"));
    QCOMPARE(w->ReloadFile->text().remove(QLatin1Char('&')), QStringLiteral("Reload"));
    QCOMPARE(w->KeepText->text().remove(QLatin1Char('&')), QStringLiteral("Keep This Text"));
    // Nothing loads until the person says so.
    QTest::qWait(kQuiet);
    QVERIFY(!w->importing());
    QCOMPARE(w->NoChars->text(), shown);
}

void TestFileChanged::reloadLoadsTheFileAgain_data()
{
    changes();
}

void TestFileChanged::reloadLoadsTheFileAgain()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, after);
    open(path);
    const QString textBefore = w->EditField1->toPlainText();
    const QString shown = w->NoChars->text();
    runScriptElsewhere(script, path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    // What the text area says of the file cut short under it is its own.
    const qsizetype errors = fakeDesktop().errors.size();

    QTest::mouseClick(w->ReloadFile, Qt::LeftButton);
    QVERIFY(w->FileChanged->isHidden());
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
    if (after.isNull()) {
        // Gone: the one message a failed File > Open gives, the text stays,
        // and so does the news that the file is not the one shown.
        QTRY_COMPARE(fakeDesktop().errors.size(), errors + 1);
        const QString said = fakeDesktop().errors.last();
        QVERIFY2(said.contains(QLatin1String("text.txt")), qPrintable(said));
        QCOMPARE(w->NoChars->text(), shown);
        QCOMPARE(w->EditField1->toPlainText(), textBefore);
        QTRY_VERIFY(w->FileChanged->isVisible());
        QTest::qWait(kQuiet);
        QCOMPARE(fakeDesktop().errors.size(), errors + 1);
        QVERIFY(fakeDesktop().messages.isEmpty());
        return;
    }
    QCOMPARE(fakeDesktop().errors.size(), errors);
    QCOMPARE(w->EditField1->toPlainText(), QString(5, QLatin1Char('\n')) + QString::fromUtf8(after));
    QCOMPARE(w->NoChars->text(), QString::number(5 + after.size()));
    w->strings[0]->setText(QStringLiteral("ore"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    QCOMPARE(w->hits[0]->text(), QString::number(after.count("ore")));
    QCOMPARE(w->NoChars->text(), QString::number(5 + after.size()));
    // The file as reloaded is the one shown now: no bar until it changes again.
    QTest::qWait(kQuiet);
    QVERIFY(w->FileChanged->isHidden());
    runScriptElsewhere(QStringLiteral("printf 'ore again\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
}

void TestFileChanged::keepThisTextLeavesTheText_data()
{
    changes();
}

void TestFileChanged::keepThisTextLeavesTheText()
{
    QFETCH(QString, script);
    open(path);
    const QString shown = w->NoChars->text();
    runScriptElsewhere(script, path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    const qsizetype errors = fakeDesktop().errors.size();

    QTest::mouseClick(w->KeepText, Qt::LeftButton);
    QVERIFY(w->FileChanged->isHidden());
    QVERIFY(!w->importing());
    QCOMPARE(w->NoChars->text(), shown);
    // The change is known now; the next one shows the bar again.
    QTest::qWait(kQuiet);
    QVERIFY(w->FileChanged->isHidden());
    runScriptElsewhere(QStringLiteral("printf 'ore again\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QCOMPARE(w->NoChars->text(), shown);
    QCOMPARE(fakeDesktop().errors.size(), errors);
}

void TestFileChanged::notificationWithoutChangeShowsNoBar_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("permissions changed") << "chmod 600 \"$1\"";
    QTest::newRow("touched with its own time") << "touch -r \"$1\" \"$1\"";
    QTest::newRow("read") << "cat \"$1\" > /dev/null";
    QTest::newRow("another file in its folder") << "printf x > \"$1.other\" && mv \"$1.other\" \"$1.more\"";
}

void TestFileChanged::notificationWithoutChangeShowsNoBar()
{
    QFETCH(QString, script);
    open(path);
    runScriptElsewhere(script, path);
    QTest::qWait(kQuiet);
    QVERIFY(w->FileChanged->isHidden());
    // Still watching.
    runScriptElsewhere(QStringLiteral("printf 'ore again\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
}

void TestFileChanged::severalChangesShowOneBar()
{
    open(path);
    ShowCounter counter(w->FileChanged);
    // Each write well apart from the last, so that each is looked at.
    runScriptElsewhere(QStringLiteral("for i in 1 2 3 4 5; do printf 'ore\\n' >> \"$1\"; sleep 0.3; done; "
                                "printf 'x' > \"$1.tmp\"; mv \"$1.tmp\" \"$1\""),
                 path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QTest::qWait(kQuiet);
    QCOMPARE(counter.shows, 1);
}

// A log that is written to all the time still shows the bar while it is.
void TestFileChanged::fileWrittenWithoutPauseShowsTheBar()
{
    open(path);
    QProcess writer;
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("while :; do printf 'ore\\n' >> \"$1\"; sleep 0.02; done"),
                                        QStringLiteral("sh"), path});
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(w->FileChanged->isVisible(), 20000);
    QCOMPARE(writer.state(), QProcess::Running);
    writer.kill();
    QVERIFY(writer.waitForFinished());
}

void TestFileChanged::anotherFileOpenedIsWatchedInstead()
{
    const QString other = dir->filePath(QStringLiteral("other.txt"));
    writeFile(other, "ore and ore\n");
    open(path);
    runScriptElsewhere(QStringLiteral("printf 'ore four\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());

    // A new file loading hides the news about the old one.
    fakeDesktop().openAnswers << other;
    w->getTextFile();
    QVERIFY(w->FileChanged->isHidden());
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
    QCOMPARE(w->NoChars->text(), QString::number(5 + 12));

    runScriptElsewhere(QStringLiteral("printf 'ore five\\n' >> \"$1\""), path);
    QTest::qWait(kQuiet);
    QVERIFY(w->FileChanged->isHidden());
    runScriptElsewhere(QStringLiteral("truncate -s 3 \"$1\""), other);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QTest::mouseClick(w->ReloadFile, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
    QCOMPARE(w->NoChars->text(), QString::number(5 + 3));
}

void TestFileChanged::resetStopsWatching()
{
    open(path);
    runScriptElsewhere(QStringLiteral("printf 'ore four\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QTest::mouseClick(w->Reset, Qt::LeftButton);
    QVERIFY(w->FileChanged->isHidden());
    QCOMPARE(w->EditField1->geometry(), QRect(20, 18, 260, 181));
    runScriptElsewhere(QStringLiteral("printf 'ore five\\n' >> \"$1\""), path);
    QTest::qWait(kQuiet);
    QVERIFY(w->FileChanged->isHidden());
}

void TestFileChanged::removedFileComesBack()
{
    open(path);
    runScriptElsewhere(QStringLiteral("rm \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QTest::mouseClick(w->KeepText, Qt::LeftButton);
    QVERIFY(w->FileChanged->isHidden());
    runScriptElsewhere(QStringLiteral("printf 'ore is back\\n' > \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QTest::mouseClick(w->ReloadFile, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
    QCOMPARE(w->NoChars->text(), QString::number(5 + 12));
    QVERIFY2(fakeDesktop().errors.isEmpty(), qPrintable(fakeDesktop().errors.join(QLatin1Char('\n'))));
    // Watched on in the file that came back.
    runScriptElsewhere(QStringLiteral("printf 'ore\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
}

void TestFileChanged::barKeepsTheLayout_data()
{
    QTest::addColumn<int>("pixels"); // the desktop font's size; 0 for the program's own
    QTest::newRow("program font") << 0;
    QTest::newRow("15 px desktop font") << 15;
    QTest::newRow("20 px desktop font") << 20;
}

// The bar covers none of the text and none of the controls below it: the
// text area ends above it, its top, the red line and the six rows above
// that stay where they are, and it gets its whole height back after.
void TestFileChanged::barKeepsTheLayout()
{
    QFETCH(int, pixels);
    const QFont programFont = QApplication::font();
    if (pixels) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(pixels);
        QApplication::setFont(f);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const QRect textArea(20, 18, 260, 181);
    QCOMPARE(w->EditField1->geometry(), textArea);
    const QRect redLine(w->Line1->mapTo(w->centralWidget(), QPoint(0, 0)), w->Line1->size());
    const QFont textFont = w->EditField1->font();
    open(path);
    runScriptElsewhere(QStringLiteral("printf 'ore four\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());

    const QRect bar = w->FileChanged->geometry();
    const QRect area = w->EditField1->geometry();
    QCOMPARE(w->FileChanged->parentWidget(), w->centralWidget());
    QCOMPARE(area.topLeft(), textArea.topLeft());
    QCOMPARE(area.width(), textArea.width());
    QVERIFY(!area.intersects(bar));
    QCOMPARE(bar.left(), textArea.left());
    QCOMPARE(bar.width(), textArea.width());
    QVERIFY2(bar.top() > redLine.bottom() + w->EditField1->rowHeight(), qPrintable(QString::number(bar.top())));
    for (QWidget* below : {static_cast<QWidget*>(w->StartMining), static_cast<QWidget*>(w->Up)})
        QVERIFY(bar.bottom() < below->geometry().top());
    QCOMPARE(QRect(w->Line1->mapTo(w->centralWidget(), QPoint(0, 0)), w->Line1->size()), redLine);
    QCOMPARE(w->EditField1->font(), textFont);
    // Whole and legible: a caption the button's width would cut is drawn
    // only a little smaller.
    for (QPushButton* b : {w->ReloadFile, w->KeepText}) {
        auto* fitting = qobject_cast<platform::FittingButton*>(b);
        QVERIFY(fitting);
        QVERIFY2(QFontInfo(fitting->fittedFont()).pixelSize() * 4 >= QFontInfo(b->font()).pixelSize() * 3,
                 qPrintable(b->objectName()));
        QVERIFY(w->FileChanged->rect().contains(b->geometry()));
    }
    auto* note = qobject_cast<platform::FittingLabel*>(w->FileChangedNote);
    QVERIFY(note);
    QVERIFY(QFontInfo(note->fittedFont()).pixelSize() * 4 >= QFontInfo(note->font()).pixelSize() * 3);
    QVERIFY(w->FileChanged->rect().contains(note->geometry()));

    QTest::mouseClick(w->KeepText, Qt::LeftButton);
    QCOMPARE(w->EditField1->geometry(), textArea);
    QApplication::setFont(programFont);
}

void TestFileChanged::barByKeyboard()
{
    open(path);
    runScriptElsewhere(QStringLiteral("printf 'ore four\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    // Screen readers speak each part by its caption.
    const std::pair<QWidget*, QString> names[] = {{w->FileChangedNote, QStringLiteral("The file changed on disk")},
                                                  {w->ReloadFile, QStringLiteral("Reload")},
                                                  {w->KeepText, QStringLiteral("Keep This Text")}};
    for (const auto& [widget, name] : names) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), name);
    }
    // Tab goes from the text to the bar's buttons, then on to the slots.
    w->activateWindow();
    w->EditField1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w->EditField1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->ReloadFile);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->KeepText);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->strings[0]);
    // Return presses the button that has the focus, not Start Mining; the
    // focus goes back to the text.
    w->KeepText->setFocus();
    QTest::keyClick(w->KeepText, Qt::Key_Return);
    QVERIFY(w->FileChanged->isHidden());
    QCOMPARE(QApplication::focusWidget(), w->EditField1);
    QVERIFY(w->hits[0]->text().isEmpty());
    // Alt+R reloads from anywhere in the window.
    runScriptElsewhere(QStringLiteral("printf 'ore five\\n' >> \"$1\""), path);
    QTRY_VERIFY(w->FileChanged->isVisible());
    QTest::keyClick(w->strings[3], Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(w->FileChanged->isHidden()); // the button shows itself pressed first
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));
    QCOMPARE(w->NoChars->text(), QString::number(5 + kText.size() + 18));
    QVERIFY(w->strings[3]->text().isEmpty());
}

ORELODE_TEST_MAIN(TestFileChanged)
#include "tst_file_changed.moc"
