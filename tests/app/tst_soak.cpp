/*
 * Drives the main window and its companion windows through the same script many times in one
 * process and compares resident memory after a warm-up with that at the end. The main window is
 * fetched once and kept for the whole session, while the others are opened and closed in each
 * round. Closing checks confirm that none of those stayed behind and that the last import was
 * counted in full.
 */
#include "about/about_box.h"
#include "about/self_test.h"
#include "help/help.h"
#include "mining/module1.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <unistd.h>

namespace {

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: with 4096-byte pages each is 4 KB, so 1000 pages
    // give 4000.
    return fields.value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

void settle()
{
    // Objects passed to deleteLater() can outlive a plain processEvents() call made outside a
    // running loop, so their events are sent by type first. Otherwise closed windows could pile up
    // and count as growth.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// A long scripted session: every command of the main window and every other
// window, over and over. Afterwards the process holds no more memory than
// after the first rounds, give or take a small bound.
class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void session();

private:
    void round(int i);

    QTemporaryDir dir;
    QString file;
    Window1* w = nullptr;
};

void TestSoak::initTestCase()
{
    App::instance()->start();
    w = Window1::shared();
    file = dir.filePath(QStringLiteral("import.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("Line one of the file.\nThe cat sat on the mat.\n").repeated(200));
}

void TestSoak::round(int i)
{
    w->EditField1->setPlainText(QStringLiteral("Round %1: the cat, the Cat, the CAT. \U0001F642 aaaa\n").arg(i).repeated(50));
    w->strings[0]->setText(QStringLiteral("the"));
    w->strings[1]->setText(QStringLiteral("aa"));
    // Cycles through 0 to 6, so successive rounds don't repeat the same string.
    w->strings[27]->setText(QString::number(i % 7));
    w->StartMining->click();
    w->FindString->setText(QStringLiteral("cat"));
    w->Find->click();
    for (int n = 0; n < 3; ++n)
        w->FindAgain->click();
    w->Down->click();
    w->Up->click();
    w->AdHocString->setText(QStringLiteral("at"));
    w->StartAdHoc->click();
    w->ClearHits->click();
    w->Reset->click();
    // The answer has to be queued before the command that asks for a file.
    fakeDesktop().openAnswers << file;
    App::instance()->dispatchMenuCommand(QStringLiteral("FileOpen"));
    w->StartMining->click();
    App::instance()->dispatchMenuCommand(QStringLiteral("HelpShow"));
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
    fakeDesktop().printFiles << QString(); // Print Help, cancelled: closes the Help window
    w->_FilePrintHelp_Action();
    AboutBox::existing()->close();
    selfTest::existing()->close();
    w->copyResults();
    settle();
}

void TestSoak::session()
{
    // Unset reads as 0 and gives 20 rounds, 2 of them warm-up; 200 gives 20 warm-up rounds.
    const int rounds = qMax(20, qEnvironmentVariableIntValue("ORELODE_SOAK_ROUNDS"));
    const int warmUp = rounds / 10;
    for (int i = 0; i < warmUp; ++i)
        round(i);
    const long before = residentKb();
    for (int i = warmUp; i < rounds; ++i)
        round(i);
    const long after = residentKb();
    qInfo("%d rounds; resident memory after warm-up %ld KB, at the end %ld KB", rounds, before, after);
    // Unset, zero or negative falls back to 16384 KB.
    const long bound = qEnvironmentVariableIntValue("ORELODE_SOAK_GROWTH_KB") > 0
                           ? qEnvironmentVariableIntValue("ORELODE_SOAK_GROWTH_KB")
                           : 16 * 1024;
    QVERIFY2(after - before < bound,
             qPrintable(QStringLiteral("grew by %1 KB, more than %2 KB").arg(after - before).arg(bound)));
    QVERIFY(!Help::existing() && !AboutBox::existing() && !selfTest::existing());
    // The text left is the file opened in the last round: its two lines have 22 and 24 characters
    // with their newlines, 46 together, repeated 200 times. With the 5 added, the label must read
    // 9205.
    QCOMPARE(w->NoChars->text(), QString::number(5 + 200 * 46));
}

ORELODE_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
