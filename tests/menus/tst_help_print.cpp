#include "help/help.h"
#include "help/help_text.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace {

struct Word {
    QString text;
    int page;      // from 1
    double left;   // points from the page's left edge
    double bottom; // points from the page's top edge
};

// The words of a PDF with their places, as poppler's pdftotext reads them.
std::vector<Word> wordsOf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftotext failed");
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<Word> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        QString text = m.captured(3);
        text.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.push_back({text, page, m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    // Line by line, left to right: pdftotext's reading order takes a wide
    // gap (two blanks after a full stop) for a column break.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return std::tie(a.page, a.bottom, a.left) < std::tie(b.page, b.bottom, b.left);
    });
    return words;
}

int pageCount(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
}

} // namespace

class TestHelpPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void prints_data();
    void prints();
    void cancelPrintsNothingAndClosesTheWindow();
    void fromTheMainWindowWithTheHelpWindowOpen();

private:
    // Prints `text` (or the built-in help text when null) from `source` to a
    // PDF and checks every page; returns the number of pages.
    int printAndCheck(const QString& text, bool fromHelpWindow);

    QTemporaryDir dir;
    Window1* w = nullptr;
    int linesPerPage = 0; // on the first page of the last print
};

void TestHelpPrint::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    App::instance()->start();
    w = Window1::shared();
}

void TestHelpPrint::init()
{
    fakeDesktop().printFiles.clear();
    fakeDesktop().printDialogs = 0;
}

void TestHelpPrint::cleanup()
{
    QVERIFY2(!Help::existing(), "printing leaves no Help window open");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int TestHelpPrint::printAndCheck(const QString& text, bool fromHelpWindow)
{
    const QString pdf = dir.filePath(QStringLiteral("help%1.pdf").arg(QDateTime::currentMSecsSinceEpoch()));
    fakeDesktop().printFiles << pdf;
    if (fromHelpWindow || !text.isNull()) {
        Help* help = Help::shared();
        if (!text.isNull())
            help->TextArea1()->setPlainText(text); // edits print
    }
    QWidget* front = fromHelpWindow ? static_cast<QWidget*>(Help::existing()) : static_cast<QWidget*>(w);
    front->activateWindow();
    if (!QTest::qWaitForWindowActive(front))
        qFatal("window not active");
    QTest::keyClick(front, Qt::Key_P, Qt::ControlModifier);

    const int pages = pageCount(pdf);
    const std::vector<Word> words = wordsOf(pdf);
    QStringList body;
    for (int page = 1; page <= pages; ++page) {
        QStringList footer;
        for (const Word& word : words) {
            if (word.page != page)
                continue;
            if (word.bottom <= 708.5) {
                body << word.text;
                if (word.left < 35.5 || word.left > 36 + 492)
                    qFatal("body word outside the text block");
            } else {
                footer << word.text;
                if (word.bottom > 725)
                    qFatal("footer below its baseline");
            }
        }
        // "page N" at x 40, the stamp taken when the command was chosen at x 100.
        const QStringList expected = {QStringLiteral("page"), QString::number(page), QStringLiteral("9:30"),
                                      QStringLiteral("AM,"), QStringLiteral("12/13/26")};
        if (footer != expected)
            qFatal("page %d footer: %s", page, qPrintable(footer.join(QLatin1Char(' '))));
    }
    // Every word of the text once, in order: nothing lost or doubled at the
    // page breaks.
    const QString printed = text.isNull() ? helpText() : text;
    const QStringList expectedBody = printed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (body != expectedBody)
        qFatal("body differs: %d words printed, %d expected", int(body.size()), int(expectedBody.size()));
    // Every page but the last is full: the next line would have crossed the
    // body's foot.
    QList<double> firstPageLines;
    for (const Word& word : words) {
        if (word.page == 1 && word.bottom <= 708.5 && !firstPageLines.contains(word.bottom))
            firstPageLines << word.bottom;
    }
    if (pages > 1 && firstPageLines.size() > 1) {
        const double pitch = firstPageLines[1] - firstPageLines[0];
        if (firstPageLines.last() + pitch <= 708.5)
            qFatal("page 1 is not full: %d lines", int(firstPageLines.size()));
    }
    linesPerPage = int(firstPageLines.size());
    return pages;
}

void TestHelpPrint::prints_data()
{
    QTest::addColumn<QString>("text"); // null: the built-in help text
    QTest::addColumn<bool>("fromHelpWindow");
    QTest::addColumn<int>("pages"); // below 0: the pages that many lines need

    QString lines;
    for (int i = 1; i <= 150; ++i)
        lines += QStringLiteral("line %1 of a long edited help text\n").arg(i);
    QTest::newRow("built-in text, from the main window") << QString() << false << 1;
    QTest::newRow("built-in text, from the Help window") << QString() << true << 1;
    QTest::newRow("edited, several pages") << lines << true << -151; // as many pages as 151 lines need
    QTest::newRow("one long paragraph") << QStringLiteral("word ").repeated(3000) << true << 4;
    QTest::newRow("empty text: one page, footer only") << QStringLiteral("") << true << 1;
}

void TestHelpPrint::prints()
{
    QFETCH(QString, text);
    QFETCH(bool, fromHelpWindow);
    QFETCH(int, pages);
    const int printed = printAndCheck(text, fromHelpWindow);
    if (pages < 0) {
        // The lines a page holds depend on the typewriter face installed.
        QVERIFY(linesPerPage > 30);
        pages = (-pages + linesPerPage - 1) / linesPerPage;
        QVERIFY(pages >= 3);
    }
    QCOMPARE(printed, pages);
    QCOMPARE(fakeDesktop().printDialogs, 1);
}

void TestHelpPrint::cancelPrintsNothingAndClosesTheWindow()
{
    Help::shared();
    QVERIFY(Help::existing());
    fakeDesktop().printFiles << QString(); // Cancel
    QVERIFY(Help::existing()->_FilePrintHelp_Action());
    QCOMPARE(fakeDesktop().printDialogs, 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("cancel")).size(), 0);

    // From the main window with no Help window open: none opens.
    fakeDesktop().printFiles << QString();
    QVERIFY(w->_FilePrintHelp_Action());
    QVERIFY(!Help::existing());
}

void TestHelpPrint::fromTheMainWindowWithTheHelpWindowOpen()
{
    Help::shared()->TextArea1()->setPlainText(QStringLiteral("typed into the open window"));
    const QString pdf = dir.filePath(QStringLiteral("open.pdf"));
    fakeDesktop().printFiles << pdf;
    QVERIFY(w->_FilePrintHelp_Action());
    QStringList printed;
    for (const Word& word : wordsOf(pdf)) {
        if (word.bottom <= 708.5)
            printed << word.text;
    }
    QCOMPARE(printed.join(QLatin1Char(' ')), QStringLiteral("typed into the open window"));
}

ORELODE_TEST_MAIN(TestHelpPrint)
#include "tst_help_print.moc"
