/*
 * Runs the built orelode program as a child process, feeds it files, standard input and options,
 * and checks its exit status, both output streams and the tables parsed back from them. Expected
 * values are written out by hand, worked out here with the core counting functions on the same
 * text, or read off the window's own labels. Most runs go through runOrelode() and its wrappers;
 * tests that must cut a file short, send a signal or replace standard output drive their own
 * QProcess. Across the tests, status 0 means success, 1 a failure to read, write or find a
 * display, and 2 wrong usage.
 */
#include "core/count.h"
#include "core/display_string.h"
#include "core/occurrences.h"
#include "core/results_table.h"
#include "core/search_string_store.h"
#include "core/text_import.h"
#include "core/text_utf8.h"
#include "mining/window1.h"
#include "support/table_reader.h"
#include "support/test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <random>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

using namespace orelode;

namespace {

// What one finished child process left behind. The status stays -1 when the process was ended by a
// signal; a real exit code lies between 0 and 255, so a crash can't pass for any status a test
// expects.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program without a display, hands it the input and waits up to a minute for its end. A
// hang stops the whole test program through qFatal, since no later result would mean much. With an
// empty configHome the child keeps the caller's configuration directory, so a test that depends on
// saved strings must pass its own.
Run runOrelode(const QStringList& arguments, const QByteArray& input = {}, const QString& configHome = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // no display needed at all
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORELODE_EXECUTABLE), arguments);
    p.write(input);
    // Closing the channel is what gives the child its end of file; without it a run that reads "-"
    // would wait for more until the timeout. The input written above is only queued:
    // waitForFinished() sends it and collects the output side by side, so even 20 MiB can't block
    // both processes on full pipes.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        qFatal("orelode count did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

Run orelodeCount(const QStringList& arguments, const QByteArray& input = {}, const QString& configHome = {})
{
    return runOrelode(QStringList{QStringLiteral("count")} + arguments, input, configHome);
}

// `orelode count` with arguments of any bytes: QProcess passes only text, so
// Python hands the bytes on to exec.
Run orelodeCountBytes(const QByteArrayList& arguments)
{
    // The arguments travel as hexadecimal text, which is plain ASCII: the byte FF goes over as
    // "ff" and "count" as "636f756e74". Python turns them back into bytes and replaces itself
    // through execv, so the process QProcess watches becomes orelode itself, and the exit code and
    // both streams read below are its own.
    QStringList hex{QStringLiteral("-c"),
                    QStringLiteral("import os, sys; a = [bytes.fromhex(x) for x in sys.argv[1:]]; os.execv(a[0], a)"),
                    QString::fromLatin1(QByteArray(ORELODE_EXECUTABLE).toHex()), QString::fromLatin1(QByteArray("count").toHex())};
    for (const QByteArray& a : arguments)
        hex << QString::fromLatin1(a.toHex());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORELODE_PYTHON), hex);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        qFatal("orelode count did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The counts the window shows for a file opened with File > Open (without
// the five line breaks it puts first): its text, as UTF-8, counted.
QStringList windowCounts(const QByteArray& file, const QStringList& strings)
{
    Utf8Buffer buffer;
    const std::string_view text = buffer.assign(decodeTextFile(file));
    QStringList counts;
    for (const QString& s : strings)
        counts << QString::number(countOccurrences(text, s.toStdString()));
    return counts;
}

// Repeats a piece of text: rep("ab", 3) gives "ababab", and zero times gives an empty string.
std::string rep(std::string_view s, std::size_t times)
{
    std::string r;
    for (std::size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

// TSV rows as cells, the header first.
QList<QStringList> tsv(const QByteArray& out)
{
    // Splitting at raw line feeds and tabs works only because the program escapes those characters
    // inside a cell; one that came through unescaped would show up as an extra row or column and
    // fail the comparison. Blank lines are dropped, among them the empty piece after the last line
    // feed. Empty cells are kept, so "a\t3\t\t\t3" gives five cells and columns stay in place.
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char('\t'));
    return rows;
}

// The counts column of `orelode count --format tsv ARGUMENTS FILE` as the
// window's text and as raw bytes, from a mapped file and from standard input:
// all four must agree with `window` and `bytes`.
void compareCountsOfEveryReading(const QStringList& arguments, const QString& path, const QByteArray& file,
                                 const QStringList& window, const QStringList& bytes)
{
    // Runs one reading and keeps the second cell of each row below the heading, that is, the count
    // for the single input named. A missing cell becomes an empty string rather than a crash, so a
    // failed run ends as a list that differs from the expected one. The program's error text is
    // printed first, because the list comparison alone wouldn't show the cause.
    const auto counts = [&](const QStringList& options, const QString& name, const QByteArray& input) {
        const Run run = orelodeCount(arguments + options + QStringList{name}, input);
        if (run.status != 0)
            qWarning("%s", run.err.constData());
        QStringList column;
        for (const QStringList& row : tsv(run.out).mid(1))
            column << row.value(1);
        return column;
    };
    // A failed QCOMPARE returns from this helper only, not from the test that called it. Both
    // callers therefore call it as their last step.
    QCOMPARE(counts({}, path, {}), window);                  // mapped
    QCOMPARE(counts({}, QStringLiteral("-"), file), window); // in pieces, as they come
    QCOMPARE(counts({QStringLiteral("--bytes")}, path, {}), bytes);
    QCOMPARE(counts({QStringLiteral("--bytes")}, QStringLiteral("-"), file), bytes);
}

} // namespace

// Each slot whose name ends in _data fills the table for the slot of the same name without that
// ending, which Qt Test then runs once for each row. The tests share nothing but the directory
// below, so the order of the slots doesn't matter to them.
class TestCountCommand : public QObject {
    Q_OBJECT
private slots:
    void matchesTheWindow();
    void formatsParseBack();
    void tsvQuotesOnlyWhatNeedsIt_data();
    void tsvQuotesOnlyWhatNeedsIt();
    void csvAndJsonHoldTheStrings_data();
    void csvAndJsonHoldTheStrings();
    void missingFileIsReportedOthersCounted();
    void standardInputAndStringFiles();
    void largeFilesAcrossPiecesAndThreads();
    void savedStringsByDefault();
    void usageErrors();
    void windowCommandLineNeedsNoDisplay();
    void qtOptionsAreAccepted_data();
    void qtOptionsAreAccepted();
    void helpAllListsQtOptions();
    void qtOptionsReachTheWindow();
    void fileShrinkingWhileReadIsReported();
    void emptyStandardInput();
    void writeErrorsFail_data();
    void writeErrorsFail();
    void stringBytesAsGiven_data();
    void stringBytesAsGiven();
    void fileNamesOfAnyBytes_data();
    void fileNamesOfAnyBytes();
    void stringsFileByteOrderMark_data();
    void stringsFileByteOrderMark();
    void largeFileShrinkingWhileReadIsReported();
    void helpOptions_data();
    void helpOptions();
    void decodesAsTheWindowDoes_data();
    void decodesAsTheWindowDoes();
    void lineBreaksAsTheWindowMakesThem_data();
    void lineBreaksAsTheWindowMakesThem();
    void positionsParseBack_data();
    void positionsParseBack();
    void positionsAreInTheCountedText_data();
    void positionsAreInTheCountedText();
    void positionsOfSeveralFiles();
    void positionsAcrossPieces();
    void positionsUsageErrors_data();
    void positionsUsageErrors();

private:
    QString write(const QString& name, const QByteArray& content);
    // One directory for the whole run, removed with its files when the test object goes. Writing
    // under a name already used replaces the earlier file, as happens for the rows of a
    // data-driven test.
    QTemporaryDir dir;
};

// Creates or replaces a file in the shared directory and returns its full path, ready to be passed
// as an argument. The QFile closes on return, which flushes its buffer before a child process can
// open the file. A failure here is one of the set-up and not of the program under test, hence
// qFatal.
QString TestCountCommand::write(const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Puts the same text and strings into the window's slots and onto the command line, then compares
// the counts pair by pair. The strings are chosen to tell apart upper and lower case, one blank
// and two, a plain blank and a no-break space, characters of one, two and four bytes, and "aa"
// within "aaaa", where matches can overlap.
void TestCountCommand::matchesTheWindow()
{
    const QString text = QStringLiteral("The cat sat.  The CAT--the\u00a0cat \U0001F642 caf\u00e9 aaaa\nend");
    const QStringList strings = {"the", "The", "  ", " ", "--", "aa", "caf\u00e9", "\U0001F642", "cat", "\u00a0"};
    Window1* w = Window1::shared();
    w->EditField1->setPlainText(text);
    for (int k = 0; k < strings.size(); ++k)
        w->strings[k]->setText(strings[k]);
    w->StartMining->click();

    QStringList arguments{QStringLiteral("--format"), QStringLiteral("tsv")};
    for (const QString& s : strings)
        arguments << QStringLiteral("-s") << s;
    const Run run = orelodeCount(arguments << write(QStringLiteral("text.txt"), text.toUtf8()));
    QCOMPARE(run.status, 0);
    const QList<QStringList> rows = tsv(run.out);
    // Row 0 is the heading, so the string of slot k stands in row k + 1. The size is checked first
    // because the loop below indexes the rows directly.
    QCOMPARE(rows.size(), strings.size() + 1);
    for (int k = 0; k < strings.size(); ++k) {
        // One space counts 0 in the window's slots; given with -s it is counted like the ad hoc count.
        const QString window = strings[k] == QLatin1String(" ") ? QString::number(countOccurrences(text.toStdString(), " "))
                                                                : w->hits[k]->text();
        QCOMPARE(rows[k + 1][1], window);
    }
    // The shared window is deleted here so that its text and strings don't linger for the tests
    // that follow. A check that fails above returns earlier and leaves it in place.
    delete w;
}

void TestCountCommand::formatsParseBack()
{
    // The first file holds "x,y" three times, "q" in its quotes once and one tab; the second is
    // empty and must still get a column, filled with 0. The comma in the second name is ordinary
    // in TSV but forces quoting in a CSV heading.
    const QString a = write(QStringLiteral("a.txt"), "x,y \"q\" x,y\tx,y");
    const QString b = write(QStringLiteral("b, with comma.txt"), "");
    const QStringList arguments{"-s", "x,y", "-s", "\"q\"", "-s", "\t", a, b};

    const QList<QStringList> t = tsv(orelodeCount(QStringList{"--format", "tsv"} + arguments).out);
    QCOMPARE(t[0], QStringList({"string", a, b}));
    QCOMPARE(t[1], QStringList({"x,y", "3", "0"}));
    // Without the C++ escaping, this cell reads "\"q\"": the outer quotes mark a quoted cell, and
    // the quotes that belong to the string have a backslash before them. The tab in the next row
    // likewise arrives as a backslash and the letter t, not as a column break.
    QCOMPARE(t[2], QStringList({"\"\\\"q\\\"\"", "1", "0"}));
    QCOMPARE(t[3], QStringList({"\"\\t\"", "1", "0"}));

    // CSV holds the strings themselves, not the quoted display form.
    QCOMPARE(parsed(orelodeCount(QStringList{"--format", "csv"} + arguments).out, "csv"),
             QList<QByteArrayList>({{"string", a.toUtf8(), b.toUtf8()}, {"x,y", "3", "0"}, {"\"q\"", "1", "0"},
                                    {"\t", "1", "0"}}));

    // The JSON has a "files" array and a "strings" array. An entry of the latter carries the
    // string itself, its quoted display form under "shown", and "counts" with one number for each
    // file, in the order of the files.
    const QJsonObject json = QJsonDocument::fromJson(orelodeCount(QStringList{"--format", "json"} + arguments).out).object();
    QCOMPARE(json[QStringLiteral("files")].toArray().size(), 2);
    const QJsonArray rows = json[QStringLiteral("strings")].toArray();
    QCOMPARE(rows[1].toObject()[QStringLiteral("string")].toString(), QStringLiteral("\"q\""));
    QCOMPARE(rows[1].toObject()[QStringLiteral("counts")].toArray()[0].toInt(), 1);
    QCOMPARE(rows[2].toObject()[QStringLiteral("shown")].toString(), QStringLiteral("\"\\t\""));

    // The widths of the aligned table depend on its contents, file paths included, so only the
    // quoted string and a count set off by two blanks are looked for.
    const QString aligned = QString::fromUtf8(orelodeCount(QStringList{"--format", "text"} + arguments).out);
    QVERIFY2(aligned.contains(QStringLiteral("\"x,y\"")) && aligned.contains(QStringLiteral("  3")), qPrintable(aligned));
}

void TestCountCommand::tsvQuotesOnlyWhatNeedsIt_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("cell"); // in the count table and in the --positions rows
    QTest::newRow("word") << QStringLiteral("LORD") << QStringLiteral("LORD");
    QTest::newRow("blanks") << QStringLiteral(" of the ") << QStringLiteral(" of the ");
    QTest::newRow("accented") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9");
    QTest::newRow("tab") << QStringLiteral("\t") << QStringLiteral("\"\\t\"");
    QTest::newRow("line break") << QStringLiteral("D\n") << QStringLiteral("\"D\\n\"");
    QTest::newRow("quote") << QStringLiteral("\"") << QStringLiteral("\"\\\"\"");
    QTest::newRow("backslash") << QStringLiteral("\\") << QStringLiteral("\"\\\\\"");
    QTest::newRow("control character") << QStringLiteral("\x1b") << QStringLiteral("\"\\x1b\"");
}

void TestCountCommand::tsvQuotesOnlyWhatNeedsIt()
{
    QFETCH(QString, string);
    QFETCH(QString, cell);
    // Holds each string of the table exactly once, so the count in every row of the test is 1.
    // "D\n" is found only at the end, since the D of LORD is followed by a blank.
    const QString file = write(QStringLiteral("tsv.txt"), "LORD of the \t\"\\\x1b caf\xc3\xa9 D\n");
    const Run counts = orelodeCount({"--format", "tsv", "-s", string, file});
    QCOMPARE(counts.status, 0);
    QCOMPARE(tsv(counts.out), (QList<QStringList>{{"string", file}, {cell, "1"}}));
    // With one file there is no file column: the cells are slot, string, offset and the two
    // contexts, which puts the string at index 1 as in the heading order. Context 0 leaves the
    // last two cells empty, so nothing but the string itself is put to the test.
    const Run rows = orelodeCount({"--format", "tsv", "--positions", "--context", "0", "-s", string, file});
    QCOMPARE(rows.status, 0);
    const QList<QStringList> cells = tsv(rows.out);
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells[1].value(1), cell);
}

void TestCountCommand::csvAndJsonHoldTheStrings_data()
{
    QTest::addColumn<QByteArray>("string");
    QTest::addColumn<QString>("inJson");  // bytes that are not UTF-8 become U+FFFD
    QTest::addColumn<QString>("shown");   // in TSV: quoted and escaped only when it needs it
    QTest::newRow("comma") << QByteArray("a,b") << QStringLiteral("a,b") << QStringLiteral("a,b");
    QTest::newRow("quotes") << QByteArray("say \"hi\"") << QStringLiteral("say \"hi\"")
                            << QStringLiteral("\"say \\\"hi\\\"\"");
    QTest::newRow("lone quote") << QByteArray("\"") << QStringLiteral("\"") << QStringLiteral("\"\\\"\"");
    QTest::newRow("quoted comma") << QByteArray("\",\"") << QStringLiteral("\",\"") << QStringLiteral("\"\\\",\\\"\"");
    QTest::newRow("tab") << QByteArray("a\tb") << QStringLiteral("a\tb") << QStringLiteral("\"a\\tb\"");
    QTest::newRow("line feed") << QByteArray("a\nb") << QStringLiteral("a\nb") << QStringLiteral("\"a\\nb\"");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\\r\\nb\"");
    QTest::newRow("CR") << QByteArray("a\rb") << QStringLiteral("a\rb") << QStringLiteral("\"a\\rb\"");
    QTest::newRow("trailing line feed") << QByteArray("end\n") << QStringLiteral("end\n") << QStringLiteral("\"end\\n\"");
    QTest::newRow("backslash") << QByteArray("C:\\dir\\n") << QStringLiteral("C:\\dir\\n")
                               << QStringLiteral("\"C:\\\\dir\\\\n\"");
    QTest::newRow("spaces") << QByteArray("  ") << QStringLiteral("  ") << QStringLiteral("  ");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82") << QStringLiteral("caf\u00e9 \U0001F642")
                           << QStringLiteral("caf\u00e9 \U0001F642");
    // Each byte that can't be decoded is replaced on its own: the two E9 bytes become two U+FFFD
    // in JSON, while TSV keeps them apart as \xe9. The next row does the same with three such
    // bytes side by side. CSV is expected to give back the original bytes in both cases.
    QTest::newRow("Latin-1") << QByteArray("\xe9t\xe9, \"x\"") << QStringLiteral("\ufffdt\ufffd, \"x\"")
                             << QStringLiteral("\"\\xe9t\\xe9, \\\"x\\\"\"");
    QTest::newRow("bytes not UTF-8") << QByteArray("a\xff\xfe\x80z") << QStringLiteral("a\ufffd\ufffd\ufffdz")
                                     << QStringLiteral("\"a\\xff\\xfe\\x80z\"");
}

void TestCountCommand::csvAndJsonHoldTheStrings()
{
    QFETCH(QByteArray, string);
    QFETCH(QString, inJson);
    QFETCH(QString, shown);
    // A file name that needs quoting in CSV and escaping in JSON.
    const QString name = write(QStringLiteral("notes, \"draft\".txt"), string + "|" + string);
    // The bar keeps the two copies from running together into a further match. For "a,b" the file
    // reads "a,b|a,b" and the count is 2.
    const QByteArray count = QByteArray::number(qlonglong(countOccurrences((string + "|" + string).toStdString(),
                                                                           string.toStdString())));
    // Arguments are read as UTF-8, so other bytes go through a strings file.
    QStringList arguments{QStringLiteral("-s"), QString::fromUtf8(string)};
    // QString::fromUtf8 puts U+FFFD in place of bytes it can't decode, so encoding back gives
    // different bytes: E9 returns as EF BF BD. That difference picks the strings that need a file.
    // The others must stay with -s, because a strings file holds one string a line and would cut
    // "a\nb" in two.
    if (arguments[1].toUtf8() != string)
        arguments = QStringList{QStringLiteral("--strings"), write(QStringLiteral("list.txt"), string + "\n")};
    arguments << QStringLiteral("--bytes") << name; // the file's own bytes, Latin-1 ones too

    const Run csvRun = orelodeCount(QStringList{"--format", "csv"} + arguments);
    QCOMPARE(csvRun.status, 0);
    QCOMPARE(parsed(csvRun.out, "csv"), QList<QByteArrayList>({{"string", name.toUtf8()}, {string, count}}));

    const Run jsonRun = orelodeCount(QStringList{"--format", "json"} + arguments);
    QCOMPARE(jsonRun.status, 0);
    // JSON text is Unicode, so the string is compared with its replaced form, whereas the CSV
    // above had to return the bytes unchanged.
    QCOMPARE(parsed(jsonRun.out, "json"), QList<QByteArrayList>({{"string", name.toUtf8()}, {inJson.toUtf8(), count}}));

    const QList<QStringList> t = tsv(orelodeCount(QStringList{"--format", "tsv"} + arguments).out);
    QCOMPARE(t.size(), 2);
    QCOMPARE(t[1], QStringList({shown, QString::fromLatin1(count)}));
    const QString aligned = QString::fromUtf8(orelodeCount(QStringList{"--format", "text"} + arguments).out);
    // Two lines, the heading and one row, even for strings that contain line breaks: they are
    // printed escaped and can't start a line of their own.
    QCOMPARE(aligned.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    // The aligned table quotes every string.
    const QString quoted = QString::fromStdString(displayString(string.toStdString()));
    QVERIFY2(aligned.split(QLatin1Char('\n'))[1].startsWith(quoted + QLatin1Char(' ')), qPrintable(aligned));
}

// One run with a good file, a missing one, a directory, and the good file again. Unreadable inputs
// leave their cells empty instead of 0, which keeps the columns under their headings, and the
// files after them are still counted. The file given twice gets two columns, and the status is 1
// although counts were printed.
void TestCountCommand::missingFileIsReportedOthersCounted()
{
    const QString a = write(QStringLiteral("m.txt"), "aaa");
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const Run run = orelodeCount({"--format", "tsv", "-s", "a", a, missing, dir.path(), a});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(missing.toUtf8() + ": No such file"), run.err.constData());
    QVERIFY2(run.err.contains("Is a directory"), run.err.constData());
    QCOMPARE(tsv(run.out)[1], QStringList({"a", "3", "", "", "3"}));
}

void TestCountCommand::standardInputAndStringFiles()
{
    // The list has a line ending in CR LF, an empty line and a string with a blank inside. The CR
    // is dropped, the empty line gives no string, and "b a" stays whole.
    const QString list = write(QStringLiteral("strings.txt"), "ab\r\n\nb a\nzz\n");
    const Run run = orelodeCount({"--format", "tsv", "--strings", list, "-s", "a", "-"}, "ab ab b a");
    QCOMPARE(run.status, 0);
    // The string given with -s comes before those of the file, although it stands later on the
    // command line. In "ab ab b a", "b a" is found at offsets 1 and 6, the first time across the
    // end of a word.
    QCOMPARE(tsv(run.out), QList<QStringList>({{"string", "-"}, {"a", "3"}, {"ab", "2"}, {"b a", "2"},
                                               {"zz", "0"}}));
}

void TestCountCommand::largeFilesAcrossPiecesAndThreads()
{
    // 20 MiB: several threads and many blocks when mapped, several 8 MiB
    // pieces when read from standard input.
    std::mt19937 rng(5);
    std::string text(20 << 20, 'a');
    // The index runs from 0 to 4, so about three characters in five are "a" and the terminating
    // null is never picked. The fixed seed gives the same text on every run, so a failure can be
    // repeated.
    for (char& c : text)
        c = "aaab\n"[rng() % 5];
    // Strings of one byte can't be split by the end of a piece; the longer ones can, and "aa" and
    // "aaaa" also overlap themselves, so an error at a seam would count a match twice or not at
    // all. Forty letters a in a row are expected almost nowhere in the text, which makes the last
    // string a long search that mostly fails partway.
    const std::vector<std::string> patterns = {"a", "aa", "aaaa", "ab", "aba", "b\na", std::string(40, 'a')};
    QStringList arguments{"--format", "tsv"};
    for (const std::string& p : patterns)
        arguments << "-s" << QString::fromStdString(p);
    const QString file = write(QStringLiteral("large.txt"), QByteArray::fromStdString(text));
    const QList<QStringList> mapped = tsv(orelodeCount(arguments + QStringList{file}).out);
    const QList<QStringList> streamed = tsv(orelodeCount(arguments + QStringList{"-"}, QByteArray::fromStdString(text)).out);
    // The reference is one count over the whole text in memory, without pieces or threads. "b\na"
    // is escaped in its cell, so row k + 1 still belongs to pattern k.
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        const QString expected = QString::number(countOccurrences(text, patterns[k]));
        QCOMPARE(mapped[int(k) + 1][1], expected);
        QCOMPARE(streamed[int(k) + 1][1], expected);
    }
}

void TestCountCommand::savedStringsByDefault()
{
    QTemporaryDir config;
    // One field for each of the window's 28 slots. Only three are filled, and the result below has
    // three rows, so empty slots are left out rather than counted as empty strings.
    QStringList fields(28);
    fields[0] = QStringLiteral("the");
    fields[3] = QStringLiteral(" "); // counts 0, as in the window
    fields[27] = QStringLiteral("end");
    QFile store(config.filePath(QStringLiteral("orelode.plist")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(SearchStringStore::format(fields));
    // Closed before the run so that the buffered bytes are on disk when the child reads its
    // configuration directory.
    store.close();
    const Run run = orelodeCount({"--format", "tsv", write(QStringLiteral("s.txt"), "the end of the end")}, {},
                                 config.path());
    QCOMPARE(run.status, 0);
    // The text contains four blanks, yet the saved single blank counts 0, as in the window. The
    // same blank given with -s would be counted.
    QCOMPARE(tsv(run.out), QList<QStringList>({{"string", dir.filePath("s.txt")}, {"the", "2"}, {" ", "0"},
                                               {"end", "2"}}));
}

void TestCountCommand::usageErrors()
{
    // An empty configuration directory makes sure that no strings are saved. Otherwise the first
    // run could find those of the person running the tests and succeed.
    QTemporaryDir emptyConfig;
    const QString file = write(QStringLiteral("u.txt"), "x");
    const Run noStrings = orelodeCount({file}, {}, emptyConfig.path());
    QCOMPARE(noStrings.status, 2);
    QVERIFY(noStrings.err.contains("no strings"));
    QCOMPARE(orelodeCount({"-s", "x"}).status, 2); // no file
    QCOMPARE(orelodeCount({"--format", "xml", "-s", "x", file}).status, 2);
    QCOMPARE(orelodeCount({"--bogus", file}).status, 2);
    // Help that was asked for is a result: it goes to standard output with status 0, unlike the
    // wrong usages above.
    const Run help = orelodeCount({"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains("--strings"));
}

// Covers the command line without the count subcommand. The environment has neither DISPLAY nor a
// chosen Qt platform, so version, help and usage errors must all be answered before a window is
// attempted.
void TestCountCommand::windowCommandLineNeedsNoDisplay()
{
    const Run version = runOrelode({"--version"});
    QCOMPARE(version.status, 0);
    // Compared as a whole, so a stray line before or after the version would fail.
    QCOMPARE(version.out, QByteArray("orelode " ORELODE_VERSION_TEXT "\n"));
    for (const char* option : {"--help", "-h", "--help-all"}) {
        const Run help = runOrelode({QString::fromLatin1(option)});
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.contains("[FILE]") && help.out.contains("orelode count"), option);
    }
    const Run unknown = runOrelode({"--frobnicate"});
    QCOMPARE(unknown.status, 2);
    QVERIFY2(unknown.err.contains("frobnicate"), unknown.err.constData());
    QCOMPARE(runOrelode({"one.txt", "two.txt"}).status, 2);
    // No arguments at all is correct usage and asks for the window. It therefore fails with 1 for
    // want of a display, not with 2.
    const Run noDisplay = runOrelode({});
    QCOMPARE(noDisplay.status, 1);
    QVERIFY2(noDisplay.err.contains("no display"), noDisplay.err.constData());
}

void TestCountCommand::fileShrinkingWhileReadIsReported()
{
    // Another program truncates a large file while it is being counted. The
    // pages past the new end cannot be read; the process must not die of it.
    const QByteArray line = QByteArray("the quick brown fox jumps over the lazy dog\n");
    // The line is 44 bytes long, so this makes 4,766,254 copies, just under 200 MiB. Such a size,
    // with eight strings to count, is meant to keep the child busy while the file is cut below.
    const QString path = write(QStringLiteral("shrinking.txt"), line.repeated((200 << 20) / line.size()));
    QStringList arguments{"count", "--format", "tsv"};
    for (const char* s : {"the", "fox", "dog\n", "o", "e", "quick brown", "lazy", "jumps over the"})
        arguments << "-s" << QLatin1String(s);
    QProcess p;
    p.start(QStringLiteral(ORELODE_EXECUTABLE), arguments << path);
    QVERIFY(p.waitForStarted());
    QTest::qWait(60);
    // Touching a mapped page that lies wholly past the file's new end raises SIGBUS. Unhandled,
    // that would end the process, and the exit status checked below would not be NormalExit.
    QVERIFY(QFile::resize(path, 1000));
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QByteArray err = p.readAllStandardError();
    // Either the count saw the change (status 1, said so) or it finished
    // before the file shrank (status 0).
    QVERIFY2(p.exitCode() == 0 || (p.exitCode() == 1 && err.contains("changed while it was read")), err.constData());
}

// No input is passed, so the child sees end of file at once. The string must still get its row,
// with a count of 0.
void TestCountCommand::emptyStandardInput()
{
    const Run run = orelodeCount({"--format", "tsv", "-s", "a", "-"});
    QCOMPARE(run.status, 0);
    QCOMPARE(tsv(run.out)[1], QStringList({"a", "0"}));
}

void TestCountCommand::writeErrorsFail_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each format is tried both as a count table and with --positions, so that a writer which
    // ignored a failed write would be noticed by name.
    for (const char* format : {"text", "tsv", "csv", "json"}) {
        QTest::newRow(format) << QStringList{"--format", format, "-s", "a", "-"};
        QTest::addRow("%s, --positions", format) << QStringList{"--positions", "--format", format, "-s", "a", "-"};
    }
    QTest::newRow("help") << QStringList{"--help"};
}

void TestCountCommand::writeErrorsFail()
{
    QFETCH(QStringList, arguments);
    QProcess p;
    // Opening /dev/full succeeds and only writing fails. Output this short may sit in a buffer
    // until the very end, so the program has to check the final flush as well before it chooses
    // its exit status.
    p.setStandardOutputFile(QStringLiteral("/dev/full")); // every write fails: no space left
    p.start(QStringLiteral(ORELODE_EXECUTABLE), QStringList{QStringLiteral("count")} + arguments);
    p.write("a a a");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("Cannot write the results to standard output: No space left on device."), err.constData());
}

void TestCountCommand::stringBytesAsGiven_data()
{
    QTest::addColumn<QByteArray>("string");
    QTest::newRow("byte FF") << QByteArray("\xff");
    QTest::newRow("Latin-1 word") << QByteArray("\xe9t\xe9");
    QTest::newRow("cut UTF-8 sequence") << QByteArray("a\xc3");
    QTest::newRow("UTF-8") << QByteArray("\xc3\xa9");
}

void TestCountCommand::stringBytesAsGiven()
{
    QFETCH(QByteArray, string);
    // Built so that each string of the table occurs: FF twice, the Latin-1 word twice, "a" with C3
    // once and the pair C3 A9 twice. The single "a\xc3" is the start of a whole UTF-8 character,
    // which a search among raw bytes may cut through.
    const QByteArray text("a\xff\xe9t\xe9 \xc3\xa9 \xff a\xc3\xa9t\xe9\xe9t\xe9");
    const QByteArray file = write(QStringLiteral("bytes.txt"), text).toUtf8();
    const QByteArray list = write(QStringLiteral("bytes-list.txt"), string + "\n").toUtf8();
    const QByteArray expected = QByteArray::number(qlonglong(countOccurrences(text.toStdString(), string.toStdString())));
    // Guards the test itself: if the text no longer held the string, a program that lost its bytes
    // and reported 0 would pass.
    QVERIFY(expected != "0");
    // --bytes counts in the file's own bytes, where any byte can be found.
    for (const QByteArrayList& given : {QByteArrayList{"-s", string}, QByteArrayList{"--strings", list}}) {
        // The same bytes are given once as an argument and once in a list file, and both ways must
        // lead to the same count. The output is split as bytes and only the count cell is
        // compared, since the string's own cell may be escaped.
        const Run run = orelodeCountBytes(QByteArrayList{"--bytes", "--format", "tsv"} + given + QByteArrayList{file});
        QCOMPARE(run.status, 0);
        const QByteArrayList rows = run.out.split('\n');
        QCOMPARE(rows.value(1).split('\t').value(1), expected);
    }
}

void TestCountCommand::fileNamesOfAnyBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown"); // empty: shown as it is
    QTest::newRow("plain") << QByteArray("plain name.txt") << QByteArray();
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.txt") << QByteArray();
    QTest::newRow("tab") << QByteArray("a\tb.txt") << QByteArray("a\\tb.txt");
    QTest::newRow("line feed") << QByteArray("a\nb.txt") << QByteArray("a\\nb.txt");
    QTest::newRow("terminal escape") << QByteArray("\x1b[31mred.txt") << QByteArray("\\x1b[31mred.txt");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9.txt") << QByteArray("caf\\xe9.txt");
    QTest::newRow("quote") << QByteArray("say \"hi\".txt") << QByteArray("say \\\"hi\\\".txt");
}

void TestCountCommand::fileNamesOfAnyBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    // Opened with the system call because QFile takes its name as a QString, and a name with a
    // lone E9 byte can't be carried through one unchanged.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "a b", 3), ssize_t(3));
    ::close(fd);
    // One character that needs escaping puts the whole path in quotes, not just the last part, so
    // the directory stands inside them too.
    const QByteArray shownPath = shown.isEmpty() ? path : '"' + QFile::encodeName(dir.path()) + '/' + shown + '"';

    const Run tsvRun = orelodeCountBytes({"--format", "tsv", "-s", "a", path});
    QCOMPARE(tsvRun.status, 0);
    // Compared as raw bytes without splitting: the names in this table contain tabs and line
    // feeds, and a helper that splits at those would hide a heading that had been printed
    // unescaped.
    QCOMPARE(tsvRun.out, "string\t" + shownPath + "\na\t1\n");

    const Run text = orelodeCountBytes({"--format", "text", "-s", "a", path});
    QCOMPARE(text.status, 0);
    // The heading "string" is wider than the cell "a" in its quotes, so it sets the width of the
    // first column, and the gap to the next column is two blanks.
    QCOMPARE(text.out.split('\n').value(0), "string  " + shownPath);
    // No byte below 0x20 may appear except the line feeds that end the rows. An ESC from a file
    // name would otherwise change the colours of the terminal.
    QVERIFY2(std::none_of(text.out.begin(), text.out.end(), [](char c) { return c != '\n' && uchar(c) < 0x20; }),
             text.out.constData());

    const Run csv = orelodeCountBytes({"--format", "csv", "-s", "a", path});
    QCOMPARE(csv.status, 0);
    QCOMPARE(parsed(csv.out, "csv"), QList<QByteArrayList>({{"string", path}, {"a", "1"}}));

    const Run json = orelodeCountBytes({"--format", "json", "-s", "a", path});
    QCOMPARE(json.status, 0);
    // JSON can't hold a name that isn't UTF-8, so the expected path goes through QString and back,
    // which turns E9 into U+FFFD. CSV, just above, keeps the exact bytes.
    QCOMPARE(parsed(json.out, "json"), QList<QByteArrayList>({{"string", QString::fromUtf8(path).toUtf8()}, {"a", "1"}}));

    // A name that is missing is reported in its shown form too.
    const Run missing = orelodeCountBytes({"--format", "tsv", "-s", "a", path + ".gone"});
    QCOMPARE(missing.status, 1);
    // For a quoted name the closing quote is taken off, the suffix added and the quote put back:
    // "a\tb.txt" becomes "a\tb.txt.gone", with the directory in front.
    const QByteArray shownMissing = shown.isEmpty() ? path + ".gone" : shownPath.chopped(1) + ".gone\"";
    QVERIFY2(missing.err.contains(shownMissing + ": No such file"), missing.err.constData());
    // The message takes exactly one line even when the name itself contains a line feed.
    QVERIFY2(missing.err.count('\n') == 1 && !missing.err.contains('\x1b'), missing.err.constData());
}

void TestCountCommand::stringsFileByteOrderMark_data()
{
    QTest::addColumn<QByteArray>("list");
    // The literal is written in two parts because a and b are hexadecimal digits: joined, they
    // would be read as part of the escape before them.
    QTest::newRow("line feeds") << QByteArray("\xef\xbb\xbf" "ab\nb\n");
    QTest::newRow("CR LF") << QByteArray("\xef\xbb\xbf" "ab\r\nb\r\n");
    QTest::newRow("no mark") << QByteArray("ab\nb\n");
}

void TestCountCommand::stringsFileByteOrderMark()
{
    QFETCH(QByteArray, list);
    const Run run = orelodeCount({"--format", "tsv", "--strings", write(QStringLiteral("bom-list.txt"), list), "-"},
                                 "ab ab");
    QCOMPARE(run.status, 0);
    // If the mark stayed on the first line, the first string would begin with EF BB BF, which the
    // input doesn't contain, and its count would be 0 instead of 2.
    QCOMPARE(tsv(run.out), QList<QStringList>({{"string", "-"}, {"ab", "2"}, {"b", "2"}}));
}

void TestCountCommand::largeFileShrinkingWhileReadIsReported()
{
    // Over 1 GiB, so read in pieces rather than mapped; sparse, so it takes
    // no disk. It is cut short once the count has begun reading it.
    const QString path = dir.filePath(QStringLiteral("huge-shrinking.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes more than 1 GiB. Setting the size without writing leaves a hole that reads as
        // zero bytes, so neither string is in it and only the reading matters.
        QVERIFY(f.resize((qint64(1) << 30) + 4096));
    }
    QProcess p;
    p.start(QStringLiteral(ORELODE_EXECUTABLE), {"count", "--format", "tsv", "-s", "the", "-s", "e", path});
    QVERIFY(p.waitForStarted());
    // Wait until the process reads the file: its descriptor's position moves.
    const QString proc = QStringLiteral("/proc/%1/").arg(p.processId());
    bool reading = false;
    while (!reading && p.state() == QProcess::Running) {
        // The entries of /proc/PID/fd are links to the files a process has open. QDir::System is
        // needed to list also those whose targets aren't ordinary files, such as pipes; the one
        // that leads to the test's file is picked out.
        for (const QFileInfo& fd : QDir(proc + QStringLiteral("fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
            if (fd.symLinkTarget() != path)
                continue;
            QFile info(proc + QStringLiteral("fdinfo/") + fd.fileName());
            const QByteArray position = info.open(QIODevice::ReadOnly) ? info.readLine() : QByteArray(); // "pos:\t123"
            // The first line of the matching fdinfo entry gives the read position: "pos:\t4194304"
            // is read as 4194304. Anything above 0 means that a read has already taken bytes, so
            // the cut below falls in the middle of the count. A mapped file would never move this
            // position.
            if (position.startsWith("pos:") && position.mid(4).trimmed().toLongLong() > 0)
                reading = true;
        }
    }
    QVERIFY2(reading, "the count ended before it was seen reading");
    QVERIFY(QFile::resize(path, 1000));
    QVERIFY(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Unlike in the test with the mapped file, success is not accepted here: the cut comes only
    // after reading was seen to begin, and the program must notice that most of the file is gone.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("the file changed while it was read"), err.constData());
}

void TestCountCommand::qtOptionsAreAccepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said"); // in the output, or with a status but 0 on standard error
    const QByteArray version("orelode " ORELODE_VERSION_TEXT "\n");
    // The Qt options come with one dash or two, with the value after a blank or after an equals
    // sign. In these rows --version proves that parsing got past them, since it's answered without
    // a display.
    QTest::newRow("-style Fusion --version") << QStringList{"-style", "Fusion", "--version"} << 0 << version;
    QTest::newRow("-style=Fusion") << QStringList{"-style=Fusion", "--version"} << 0 << version;
    QTest::newRow("--style Fusion") << QStringList{"--style", "Fusion", "-v"} << 0 << version;
    // Mixes options that take a value with switches that don't. Taking "A b" for a FILE, or
    // swallowing the option after a switch as its value, would change the outcome.
    QTest::newRow("switches and values") << QStringList{"-reverse", "-platform", "offscreen", "-qwindowtitle", "A b",
                                                        "-widgetcount", "-nograb", "--version"}
                                         << 0 << version;
    QTest::newRow("--help with a Qt option") << QStringList{"-stylesheet", "x.qss", "--help"} << 0
                                             << QByteArray("[FILE]");
    // A value of Qt's is no FILE: one FILE still goes to the window, which
    // then wants a display.
    QTest::newRow("a FILE after -style Fusion") << QStringList{"-style", "Fusion", "novel.txt"} << 1
                                                << QByteArray("no display");
    QTest::newRow("two FILEs after -style Fusion") << QStringList{"-style", "Fusion", "a.txt", "b.txt"} << 2
                                                   << QByteArray("only one FILE");
    // Once with its value missing and once misspelt: both are wrong usage, and the message has to
    // name the option.
    QTest::newRow("-style without its value") << QStringList{"-style"} << 2 << QByteArray("style");
    QTest::newRow("an option Qt does not have") << QStringList{"-stile", "Fusion"} << 2 << QByteArray("stile");
}

void TestCountCommand::qtOptionsAreAccepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    const Run run = runOrelode(arguments);
    QCOMPARE(run.status, status);
    // Results are looked for on standard output and complaints on standard error, so a message
    // sent to the wrong stream fails even when its words are right.
    const QByteArray& where = status == 0 ? run.out : run.err;
    QVERIFY2(where.contains(said), (run.out + run.err).constData());
    // Qt's parser can read a one-dash word as a bundle of one-letter options; -style would then be
    // reported as several unknown options, one for each letter.
    QVERIFY2(!run.err.contains("Unknown options"), run.err.constData());
}

void TestCountCommand::helpAllListsQtOptions()
{
    const Run all = runOrelode({"--help-all"});
    QCOMPARE(all.status, 0);
    const Run help = runOrelode({"--help"});
    QCOMPARE(help.status, 0);
    // Qt's own options belong to the long help only. They must be absent from --help, where they
    // would crowd out the program's options.
    for (const char* listed : {"--style <style>", "--platform <platformName[:options]>", "--reverse",
                               "--qwindowgeometry <geometry>", "--stylesheet <stylesheet>", "--display <display>"}) {
        QVERIFY2(all.out.contains(listed), listed);
        QVERIFY2(!help.out.contains(listed), listed);
    }
    // Every option --help lists, --help-all lists too.
    static const QRegularExpression option(QStringLiteral("(?<!\\S)--?[\\w-]+"));
    // The pattern takes one or two dashes at the start of a word, so "-h," yields "-h" while the
    // hyphen inside a word is passed over. The options are read from the help text itself, so one
    // added later is checked without a change here.
    for (const QRegularExpressionMatch& m : option.globalMatch(QString::fromUtf8(help.out)))
        QVERIFY2(all.out.contains(m.captured().toUtf8()), qPrintable(m.captured()));
}

// The window's QApplication takes Qt's options for itself: -widgetcount
// reports the widgets when it ends, -platform chooses where it shows.
void TestCountCommand::qtOptionsReachTheWindow()
{
    // A fresh home and configuration directory keep the run away from the settings of the person
    // testing. The display variables and QT_QPA_PLATFORM are removed too, so that only the
    // -platform option can give the window a place to show.
    QTemporaryDir home;
    QProcess orelode;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    orelode.setProcessEnvironment(env);
    orelode.start(QStringLiteral(ORELODE_EXECUTABLE), {"-platform", "offscreen", "-style", "Fusion", "-reverse", "-widgetcount"});
    QVERIFY(orelode.waitForStarted());
    // Running, its window open, once it catches SIGTERM to quit.
    const auto catchesTerm = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(orelode.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (quint64(1) << (SIGTERM - 1))) != 0;
        }
        return false;
    };
    // Also stops waiting when the process has ended, so a failed start shows at once in the next
    // check instead of after twenty seconds. A SIGTERM sent before the handler is in place would
    // end the process by signal, and the normal exit wanted below would be lost.
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerm() || orelode.state() != QProcess::Running, 20000);
    QCOMPARE(orelode.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(orelode.processId()), SIGTERM) == 0);
    QVERIFY(orelode.waitForFinished(20000));
    const QByteArray err = orelode.readAllStandardError();
    QCOMPARE(orelode.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orelode.exitCode(), 0);
    // Qt prints this line itself when an application started with -widgetcount ends. It shows both
    // that the option arrived and that the program left in the ordinary way.
    QVERIFY2(err.contains("Widgets left"), err.constData());
}

void TestCountCommand::helpOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("-h") << QStringLiteral("-h");
    QTest::newRow("--help-all") << QStringLiteral("--help-all");
}

void TestCountCommand::helpOptions()
{
    QFETCH(QString, option);
    const Run help = orelodeCount({option});
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.contains("--strings") && help.out.contains("--bytes") && help.out.contains("Latin-1"),
             help.out.constData());
    // Every option the help lists works.
    for (const QByteArray& line : help.out.split('\n')) {
        // Only the help options are tried, as they need neither value nor file. From a line such
        // as "-h, --help" the first word is taken and its comma removed, which leaves "-h" to be
        // run.
        const QByteArray listed = line.trimmed();
        if (listed.startsWith("--help") || listed.startsWith("-h,")) {
            const QString first = QString::fromLatin1(listed.split(' ').value(0)).remove(QLatin1Char(','));
            QCOMPARE(orelodeCount({first}).status, 0);
        }
    }
}

void TestCountCommand::decodesAsTheWindowDoes_data()
{
    QTest::addColumn<QByteArray>("file");
    // Gives the string's UTF-16 units as they lie in memory, without a terminator. That is
    // little-endian order on a little-endian machine, and the big-endian helper below swaps the
    // bytes of each pair: E9 00 becomes 00 E9.
    const auto utf16le = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    const auto utf16be = [&](const QString& s) {
        QByteArray b = utf16le(s);
        for (qsizetype i = 0; i + 1 < b.size(); i += 2)
            std::swap(b[i], b[i + 1]);
        return b;
    };
    // Brings together ASCII, characters of two bytes and one of four in UTF-8; the last of these
    // takes two units in UTF-16. An error in the width of a character shifts or loses some of the
    // searched strings.
    const QString sample = QStringLiteral("caf\u00e9 a \U0001F642 \u00ff\u00e9a");
    QTest::newRow("UTF-8") << sample.toUtf8();
    QTest::newRow("UTF-8, byte-order mark") << "\xef\xbb\xbf" + sample.toUtf8();
    QTest::newRow("byte-order mark, then not UTF-8") << QByteArray("\xef\xbb\xbf" "caf\xe9 a\xff");
    QTest::newRow("UTF-16 LE") << "\xff\xfe" + utf16le(sample);
    QTest::newRow("UTF-16 BE") << "\xfe\xff" + utf16be(sample);
    QTest::newRow("UTF-16, odd final byte") << "\xff\xfe" + utf16le(sample) + 'a';
    // D83D is the first half of a surrogate pair, and here the letter a follows where the second
    // half belongs. The search strings include U+FFFD, so a replacement character put in by the
    // decoder is counted too.
    QTest::newRow("UTF-16, lone surrogate") << "\xff\xfe" + utf16le(QString(QChar(0xD83D)) + QStringLiteral("a"));
    QTest::newRow("Latin-1") << QByteArray("caf\xe9 a \xff\xe9" "a \xc3");
    // The byte that shows the file isn't valid UTF-8 comes last, after more than one 4 MiB piece
    // has gone by. A reader that settles the encoding from the beginning and counts as it goes
    // would differ from the window, which decodes the whole file at once.
    QTest::newRow("Latin-1 after 6 MiB of UTF-8") << sample.toUtf8().repeated((6 << 20) / 20) + "\xe9";
    QTest::newRow("UTF-8 cut short at the end") << sample.toUtf8().repeated((6 << 20) / 20) + "\xf0\x9f";
    QTest::newRow("Latin-1 after 6 MiB of ASCII") << QByteArray(6 << 20, 'a') + "\xe9";
    // Long enough to be read in several pieces and with one byte left over at the end, so units
    // and surrogate pairs must be put together correctly at the seams.
    QTest::newRow("UTF-16, 6 MiB, odd end") << "\xff\xfe" + utf16le(sample).repeated((6 << 20) / 30) + 'x';
    QTest::newRow("empty") << QByteArray();
}

void TestCountCommand::decodesAsTheWindowDoes()
{
    QFETCH(QByteArray, file);
    const QStringList strings = {"\u00e9", "a", "\U0001F642", "\ufffd", "\u00ff", "\u00e9a", "caf\u00e9", "\u00c3"};
    QStringList arguments{QStringLiteral("--format"), QStringLiteral("tsv")};
    for (const QString& s : strings)
        arguments << QStringLiteral("-s") << s;
    const QString path = write(QStringLiteral("decoded.txt"), file);
    const QStringList window = windowCounts(file, strings);
    QStringList bytes;
    for (const QString& s : strings)
        bytes << QString::number(countOccurrences(file.toStdString(), s.toStdString()));
    compareCountsOfEveryReading(arguments, path, file, window, bytes);
}

void TestCountCommand::lineBreaksAsTheWindowMakesThem_data()
{
    // Counts of "\r", "\n", "\n\n" and "\r\n": in the text File > Open
    // makes (CR LF and a lone CR become LF), and with --bytes in the bytes.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("window");
    QTest::addColumn<QStringList>("bytes");
    const auto utf16le = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    // 4 MiB, the amount read at a time. The row named for a piece places its line break by this
    // value, so it has to follow the reader's size to keep its point.
    const std::size_t piece = std::size_t(4) << 20;
    // The window's text is "a\nb\n\nc\n": four line feeds, one pair of them and no CR left. The
    // raw bytes hold four CRs, three LFs and three CR LFs, and no two LFs touch because a CR
    // stands between them.
    QTest::newRow("CR LF, a blank line, a CR at the end")
        << QByteArray("a\r\nb\r\n\r\nc\r") << QStringList{"0", "4", "1", "0"} << QStringList{"4", "3", "0", "3"};
    QTest::newRow("lone CRs") << QByteArray("a\rb\r\rc") << QStringList{"0", "3", "1", "0"}
                              << QStringList{"3", "0", "0", "0"};
    // Only CR LF in that order makes one break. Here the LF stands for itself and the CR after it
    // becomes a second LF, so the text is "a\n\nb".
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"0", "2", "1", "0"}
                                         << QStringList{"1", "1", "0", "0"};
    QTest::newRow("no CR") << QByteArray("a\nb\n\n") << QStringList{"0", "3", "1", "0"}
                           << QStringList{"0", "3", "1", "0"};
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf" "a\r\n\r\n") << QStringList{"0", "2", "1", "0"}
                                     << QStringList{"2", "2", "0", "2"};
    QTest::newRow("Latin-1") << QByteArray("\xe9\r\n\xe9\r") << QStringList{"0", "2", "0", "0"}
                             << QStringList{"2", "1", "0", "1"};
    // The lone CR and the CR LF after b give two breaks, so the text is "a\nb\n\n". In the raw
    // bytes a zero follows each CR and LF, which is why "\r\n" and "\n\n" are never found there.
    QTest::newRow("UTF-16") << "\xff\xfe" + utf16le(QStringLiteral("a\r\nb\r\r\n")) << QStringList{"0", "3", "1", "0"}
                            << QStringList{"3", "2", "0", "0"};
    // The CR is the last byte of the first piece and the LF the first of the second. Treating the
    // pieces apart would give two breaks instead of one.
    QTest::newRow("CR LF across a piece")
        << QByteArray::fromStdString(rep("x", piece - 1) + "\r\ny") << QStringList{"0", "1", "0", "0"} << QStringList{"1", "1", "0", "1"};
    // 2,097,152 repeats of three bytes make exactly 6 MiB, and the byte after them isn't UTF-8.
    // The breaks must be joined in the same way whichever encoding the end of the file calls for.
    QTest::newRow("6 MiB of CR LF, then Latin-1")
        << QByteArray::fromStdString(rep("a\r\n", 2 << 20) + "\xe9") << QStringList{"0", QString::number(2 << 20), QString::number(0), "0"}
        << QStringList{QString::number(2 << 20), QString::number(2 << 20), "0", QString::number(2 << 20)};
}

void TestCountCommand::lineBreaksAsTheWindowMakesThem()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, window);
    QFETCH(QStringList, bytes);
    const QString path = write(QStringLiteral("breaks.txt"), file);
    // The order of the strings is that of the four columns in the table. The characters are passed
    // raw, as a shell would pass them after expanding $'\r'.
    const QStringList arguments{"--format", "tsv", "-s", "\r", "-s", "\n", "-s", "\n\n", "-s", "\r\n"};
    compareCountsOfEveryReading(arguments, path, file, window, bytes);
}

void TestCountCommand::positionsParseBack_data()
{
    QTest::addColumn<int>("context"); // -1: no --context
    QTest::addColumn<QList<QByteArrayList>>("rows"); // slot, string, offset[, before, after]
    // "aaa café aé 🙂a": "aa" twice, overlapping; "é" twice, two bytes
    // each; "zz" nowhere; "🙂a" ending the text.
    const QByteArray smile("\xf0\x9f\x99\x82");
    // Offsets count bytes from 0, not characters: "aaa caf" takes 7 bytes, so the first é is at 7,
    // and the second one at 11. Slot 3 gives no row because "zz" isn't found, yet the last string
    // keeps its slot number 4.
    QTest::newRow("offsets") << -1
                             << QList<QByteArrayList>{{"1", "aa", "0"}, {"1", "aa", "1"}, {"2", "\xc3\xa9", "7"},
                                                      {"2", "\xc3\xa9", "11"}, {"4", smile + "a", "14"}};
    QTest::newRow("context 0") << 0
                               << QList<QByteArrayList>{{"1", "aa", "0", "", ""}, {"1", "aa", "1", "", ""},
                                                        {"2", "\xc3\xa9", "7", "", ""}, {"2", "\xc3\xa9", "11", "", ""},
                                                        {"4", smile + "a", "14", "", ""}};
    // Context is measured in whole characters. After the é at 11 come a blank and the four-byte
    // smile, two characters in five bytes. Before offset 0 and after the end there is nothing, and
    // the cell is simply empty.
    QTest::newRow("context 2") << 2
                               << QList<QByteArrayList>{{"1", "aa", "0", "", "a "},
                                                        {"1", "aa", "1", "a", " c"},
                                                        {"2", "\xc3\xa9", "7", "af", " a"},
                                                        {"2", "\xc3\xa9", "11", " a", " " + smile},
                                                        {"4", smile + "a", "14", "\xc3\xa9 ", ""}};
    // More context than there is text gives what there is, up to both ends, without an error or
    // padding.
    QTest::newRow("context past both edges") << 1000
                                             << QList<QByteArrayList>{{"1", "aa", "0", "", "a caf\xc3\xa9 a\xc3\xa9 " + smile + "a"},
                                                                      {"1", "aa", "1", "a", " caf\xc3\xa9 a\xc3\xa9 " + smile + "a"},
                                                                      {"2", "\xc3\xa9", "7", "aaa caf", " a\xc3\xa9 " + smile + "a"},
                                                                      {"2", "\xc3\xa9", "11", "aaa caf\xc3\xa9 a", " " + smile + "a"},
                                                                      {"4", smile + "a", "14", "aaa caf\xc3\xa9 a\xc3\xa9 ", ""}};
}

void TestCountCommand::positionsParseBack()
{
    QFETCH(int, context);
    QFETCH(QList<QByteArrayList>, rows);
    const QString file = write(QStringLiteral("positions.txt"), "aaa caf\xc3\xa9 a\xc3\xa9 \xf0\x9f\x99\x82" "a");
    QStringList arguments{"--positions", "-s", "aa", "-s", "\u00e9", "-s", "zz", "-s", "\U0001F642a", file};
    QByteArrayList header{"slot", "string", "offset"};
    if (context >= 0) {
        arguments << "--context" << QString::number(context);
        header << "before" << "after";
    }

    const Run csv = orelodeCount(arguments + QStringList{"--format", "csv"});
    QCOMPARE(csv.status, 0);
    QCOMPARE(parsed(csv.out, "csv"), QList<QByteArrayList>{header} + rows);

    const Run json = orelodeCount(arguments + QStringList{"--format", "json"});
    QCOMPARE(json.status, 0);
    // JSON lists its results by file even when there is only one, so its rows carry the file name
    // in front, while the CSV and TSV of a single file have no such column.
    QList<QByteArrayList> withFile{QByteArrayList{"file"} + header};
    for (const QByteArrayList& row : rows)
        withFile << QByteArrayList{file.toUtf8()} + row;
    QCOMPARE(parsed(json.out, context >= 0 ? "positions-json-context" : "positions-json"), withFile);

    // TSV, and the text format with it, show the strings as the count table does.
    for (const char* format : {"tsv", "text"}) {
        const Run tsvRun = orelodeCount(arguments + QStringList{"--format", format});
        QCOMPARE(tsvRun.status, 0);
        QList<QStringList> shown{QStringList{"slot", "string", "offset"}};
        if (context >= 0)
            shown[0] << "before" << "after";
        for (const QByteArrayList& row : rows) {
            // tsvCell() is applied to the string and to the context cells, which can hold
            // characters that need escaping. Slot and offset are digits and are taken as they are.
            QStringList cells{QString::fromUtf8(row[0]), QString::fromStdString(tsvCell(row[1].toStdString())),
                              QString::fromUtf8(row[2])};
            for (qsizetype c = 3; c < row.size(); ++c)
                cells << QString::fromStdString(tsvCell(row[c].toStdString()));
            shown << cells;
        }
        QCOMPARE(tsv(tsvRun.out), shown);
    }
}

void TestCountCommand::positionsAreInTheCountedText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("string");
    QTest::addColumn<bool>("rawBytes");
    QTest::addColumn<QList<QByteArrayList>>("rows"); // offset, before, after (one character each side)
    const QByteArray cafe("caf\xc3\xa9 \xc3\xa9t\xc3\xa9");
    // In UTF-8 the text has é at bytes 3, 6 and 9, since each é before a place moves it on by one
    // more byte. The same three rows serve the Latin-1, UTF-16 and byte-order-mark files, because
    // their offsets refer to the converted text.
    const QList<QByteArrayList> inCafe{{"3", "f", " "}, {"6", " ", "t"}, {"9", "t", ""}};
    const auto utf16le = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    QTest::newRow("UTF-8: its own bytes") << cafe << QByteArray("\xc3\xa9") << false << inCafe;
    QTest::newRow("UTF-8, byte-order mark: after it") << "\xef\xbb\xbf" + cafe << QByteArray("\xc3\xa9") << false
                                                      << inCafe;
    QTest::newRow("Latin-1: in its UTF-8 form") << QByteArray("caf\xe9 \xe9t\xe9") << QByteArray("\xc3\xa9") << false
                                                << inCafe;
    QTest::newRow("UTF-16: in its UTF-8 form") << "\xff\xfe" + utf16le(QString::fromUtf8(cafe))
                                               << QByteArray("\xc3\xa9") << false << inCafe;
    // The same word counted in the file's own bytes: é is one byte here, so the offsets are 3, 5
    // and 7 instead of 3, 6 and 9.
    QTest::newRow("--bytes: the file's bytes") << QByteArray("caf\xe9 \xe9t\xe9") << QByteArray("\xe9") << true
                                               << QList<QByteArrayList>{{"3", "f", " "}, {"5", " ", "t"}, {"7", "t", ""}};
    // With --bytes the mark is part of what is counted. Its three bytes and the a put the b at
    // offset 4.
    QTest::newRow("--bytes, byte-order mark counted") << "\xef\xbb\xbf" "ab" + cafe << QByteArray("b") << true
                                                      << QList<QByteArrayList>{{"4", "a", "c"}};
    // A search for part of a character: that character is in neither context.
    QTest::newRow("--bytes, inside a character") << cafe << QByteArray("\xa9") << true
                                                 << QList<QByteArrayList>{{"4", "f", " "}, {"7", " ", "t"}, {"10", "t", ""}};
    // Offsets in the window's text, whose line breaks are LF only.
    QTest::newRow("CR LF and lone CR: in the window's text") << QByteArray("a\r\nb\rb") << QByteArray("b") << false
                                                             << QList<QByteArrayList>{{"2", "\n", "\n"}, {"4", "\n", ""}};
    // The mark is left out and CR LF has become one byte: the text is "a\nb" and the b stands at
    // 2, though in the file it's the seventh byte.
    QTest::newRow("CR LF, byte-order mark") << QByteArray("\xef\xbb\xbf" "a\r\nb") << QByteArray("b") << false
                                            << QList<QByteArrayList>{{"2", "\n", ""}};
    // Two changes of length meet: é grows to two bytes and CR LF shrinks to one. The second é
    // therefore lies at 2 + 1 = 3, by chance also its offset in the file.
    QTest::newRow("Latin-1 with CR LF") << QByteArray("\xe9\r\n\xe9") << QByteArray("\xc3\xa9") << false
                                        << QList<QByteArrayList>{{"0", "", "\n"}, {"3", "\n", ""}};
    QTest::newRow("UTF-16 with CR LF") << "\xff\xfe" + utf16le(QStringLiteral("a\r\nb")) << QByteArray("b") << false
                                       << QList<QByteArrayList>{{"2", "\n", ""}};
    // Nothing is converted, so the bytes are a, CR, LF, b, CR, b. The first b is at 3 between LF
    // and CR, the second at 5 after a CR.
    QTest::newRow("--bytes: the CRs stay") << QByteArray("a\r\nb\rb") << QByteArray("b") << true
                                           << QList<QByteArrayList>{{"3", "\n", "\r"}, {"5", "\r", ""}};
}

void TestCountCommand::positionsAreInTheCountedText()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, string);
    QFETCH(bool, rawBytes);
    QFETCH(QList<QByteArrayList>, rows);
    const QString path = write(QStringLiteral("encoded.txt"), file);
    // CSV is used because it gives back strings and contexts unescaped, line breaks and bytes that
    // aren't UTF-8 included. The string goes through a list file, since a byte such as E9 can't be
    // passed as text.
    QStringList arguments{"--positions", "--context", "1", "--format", "csv", "--strings",
                          write(QStringLiteral("encoded-list.txt"), string + "\n")};
    if (rawBytes)
        arguments << "--bytes";
    QList<QByteArrayList> expected{{"slot", "string", "offset", "before", "after"}};
    for (const QByteArrayList& row : rows)
        expected << QByteArrayList{"1", string} + row;
    // The same from the file and from standard input.
    const Run fromFile = orelodeCount(arguments + QStringList{path});
    QCOMPARE(fromFile.status, 0);
    QCOMPARE(parsed(fromFile.out, "csv"), expected);
    const Run fromInput = orelodeCount(arguments + QStringList{"-"}, file);
    QCOMPARE(fromInput.status, 0);
    QCOMPARE(parsed(fromInput.out, "csv"), expected);
}

// With more than one input a file column comes first. A missing file adds no rows, but the status
// becomes 1 and the files after it are still searched. The string "q" is found nowhere and so
// appears only in JSON.
void TestCountCommand::positionsOfSeveralFiles()
{
    const QString a = write(QStringLiteral("several, a.txt"), "xax");
    const QString missing = dir.filePath(QStringLiteral("several-missing.txt"));
    const QString b = write(QStringLiteral("several-b.txt"), "aa");
    const QStringList arguments{"--positions", "-s", "a", "-s", "q", a, missing, b};

    const Run tsvRun = orelodeCount(arguments + QStringList{"--format", "tsv"});
    QCOMPARE(tsvRun.status, 1);
    QVERIFY2(tsvRun.err.contains(missing.toUtf8() + ": No such file"), tsvRun.err.constData());
    QCOMPARE(tsv(tsvRun.out), QList<QStringList>({{"file", "slot", "string", "offset"},
                                                  {a, "1", "a", "1"},
                                                  {b, "1", "a", "0"},
                                                  {b, "1", "a", "1"}}));

    const Run csvRun = orelodeCount(arguments + QStringList{"--format", "csv"});
    QCOMPARE(csvRun.status, 1);
    const QList<QByteArrayList> rows{{"file", "slot", "string", "offset"},
                                     {a.toUtf8(), "1", "a", "1"},
                                     {b.toUtf8(), "1", "a", "0"},
                                     {b.toUtf8(), "1", "a", "1"}};
    QCOMPARE(parsed(csvRun.out, "csv"), rows);

    // JSON: the missing file's offsets and counts are null, the others'
    // counts the number of their offsets (the reader checks both).
    const Run jsonRun = orelodeCount(arguments + QStringList{"--format", "json"});
    QCOMPARE(jsonRun.status, 1);
    QCOMPARE(parsed(jsonRun.out, "positions-json"), rows);
    const QJsonArray strings = QJsonDocument::fromJson(jsonRun.out).object()[QStringLiteral("strings")].toArray();
    // One entry for each file: "xax" has one a, the missing file null, "aa" two.
    QCOMPARE(strings[0].toObject()[QStringLiteral("counts")].toArray(), QJsonArray({1, QJsonValue(), 2}));
    // For "q" an empty list means that the file was searched and nothing found, and null that it
    // couldn't be read. A reader of the JSON can tell the two apart.
    QCOMPARE(strings[1].toObject()[QStringLiteral("offsets")].toArray(),
             QJsonArray({QJsonArray(), QJsonValue(), QJsonArray()}));
}

void TestCountCommand::positionsAcrossPieces()
{
    // 10 MiB, read 4 MiB at a time: every occurrence found once, with its
    // context, where a piece ends inside it or inside its context. At 4 MiB,
    // four-byte characters on both sides of the end, one of them beginning
    // right at it; at 8 MiB, a long string beginning one byte before it.
    std::mt19937 rng(12);
    std::string text(10 << 20, 'a');
    for (char& c : text)
        c = "ab"[rng() % 2];
    std::string longer(300, 'a');
    for (char& c : longer)
        c = "ab"[rng() % 2];
    // Twenty characters of four bytes fill the 80 bytes around the 4 MiB mark, ten on each side,
    // so the eleventh starts exactly at it. Text of equal length is replaced, so the total stays
    // 10 MiB and the second mark doesn't move.
    text.replace((4 << 20) - 40, 80, rep("\xf0\x9f\x99\x82", 20));
    // One byte of the long string is in the second piece and the other 299 are in the third, so a
    // match has to be carried over nearly its whole length.
    text.replace((8 << 20) - 1, longer.size(), longer);
    const std::vector<std::string> patterns = {"abbab", longer, "\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82" "a"};
    for (const int context : {-1, 3}) {
        QStringList arguments{"--positions", "--format", "tsv"};
        QList<QStringList> expected{{"slot", "string", "offset"}};
        if (context >= 0) {
            arguments << "--context" << QString::number(context);
            expected[0] << "before" << "after";
        }
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            arguments << "-s" << QString::fromStdString(patterns[k]);
            const QString slot = QString::number(k + 1);
            const QString shown = QString::fromStdString(tsvCell(patterns[k]));
            // The expected rows come from the core functions run over the whole text in one go, in
            // the order the command prints them: by slot, and by offset within a slot.
            for (const std::uint64_t at : occurrenceOffsets(text, patterns[k])) {
                expected << QStringList{slot, shown, QString::number(at)};
                if (context < 0)
                    continue;
                const OccurrenceContext around = occurrenceContext(text, at, patterns[k].size(), std::size_t(context));
                expected.back() << QString::fromStdString(tsvCell(around.before))
                                << QString::fromStdString(tsvCell(around.after));
            }
        }
        // Guards against a table too small to mean anything. "abbab" alone is expected about
        // 328,000 times, as five random letters out of two match once in 32 places.
        QVERIFY(expected.size() > 100'000);
        const QString file = write(QStringLiteral("pieces.txt"), QByteArray::fromStdString(text));
        const Run fromFile = orelodeCount(arguments + QStringList{file});
        QCOMPARE(fromFile.status, 0);
        const QList<QStringList> rows = tsv(fromFile.out);
        QCOMPARE(rows.size(), expected.size());
        // Compared row by row, so that a failure names the first wrong row; the size check before
        // it keeps the index within both lists.
        for (qsizetype r = 0; r < rows.size(); ++r)
            QCOMPARE(rows[r], expected[r]);
        const Run fromInput = orelodeCount(arguments + QStringList{"-"}, QByteArray::fromStdString(text));
        QCOMPARE(fromInput.status, 0);
        // The file's output has already been checked, so the other one need only be equal to it.
        // QVERIFY avoids printing megabytes when they differ.
        QVERIFY(fromInput.out == fromFile.out);
    }
}

void TestCountCommand::positionsUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("--context alone") << QStringList{"--context", "3"} << 2 << QByteArray("--context goes with --positions");
    // The limits are 0 and 1000, so 1001 is the first number too large. "1e3" would be 1000 to a
    // lenient reader, and " 3" would be 3; only plain digits are accepted, and the message quotes
    // what was given.
    for (const char* n : {"x", "-1", "1001", "2.5", "", " 3", "1e3"})
        QTest::addRow("--context \"%s\"", n) << QStringList{"--positions", "--context", n} << 2
                                             << QByteArray("a whole number of characters from 0 to 1000, not \"") + n + "\"";
    // The test adds --format right after these arguments, so that word stands where the number is
    // due.
    QTest::newRow("--context with no number") << QStringList{"--positions", "--context"} << 2 << QByteArray("context");
    QTest::newRow("--context 1000") << QStringList{"--positions", "--context", "1000"} << 0 << QByteArray();
    QTest::newRow("--context 0") << QStringList{"--positions", "--context", "0"} << 0 << QByteArray();
}

void TestCountCommand::positionsUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    const QString file = write(QStringLiteral("usage.txt"), "a b a");
    const Run run = orelodeCount(arguments + QStringList{"--format", "tsv", "-s", "a", file});
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // Wrong usage must leave standard output empty, so that a program reading it through a pipe
    // never takes half a table for a result.
    if (status == 0)
        QCOMPARE(tsv(run.out).size(), 3); // the heading and two rows
    else
        QVERIFY(run.out.isEmpty());
}

ORELODE_TEST_MAIN(TestCountCommand)
#include "tst_count_command.moc"
