#include "mining/count.h"
#include "mining/search_string_store.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <random>

namespace {

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run orelode(const QStringList& arguments, const QByteArray& input = {}, const QString& configHome = {})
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
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        qFatal("orelode count did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

Run orelodeCount(const QStringList& arguments, const QByteArray& input = {}, const QString& configHome = {})
{
    return orelode(QStringList{QStringLiteral("count")} + arguments, input, configHome);
}

// TSV rows as cells, the header first.
QList<QStringList> tsv(const QByteArray& out)
{
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char('\t'));
    return rows;
}

// The table of a csv or json run as a real parser reads it (Python's csv or
// json module), the header first, every cell as bytes.
QList<QByteArrayList> parsed(const QByteArray& out, const char* format)
{
    QProcess p;
    p.start(QStringLiteral(ORELODE_PYTHON), {QStringLiteral(ORELODE_TABLE_READER), QLatin1String(format)});
    p.write(out);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("the %s reader failed: %s", format, p.readAllStandardError().constData());
    QList<QByteArrayList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QByteArrayList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << QByteArray::fromHex(cell.toString().toLatin1());
        rows << cells;
    }
    return rows;
}

} // namespace

class TestCountCommand : public QObject {
    Q_OBJECT
private slots:
    void matchesTheWindow();
    void formatsParseBack();
    void csvAndJsonHoldTheStrings_data();
    void csvAndJsonHoldTheStrings();
    void missingFileIsReportedOthersCounted();
    void standardInputAndStringFiles();
    void largeFilesAcrossPiecesAndThreads();
    void savedStringsByDefault();
    void usageErrors();
    void windowCommandLineNeedsNoDisplay();
    void fileShrinkingWhileReadIsReported();
    void emptyStandardInput();

private:
    QString write(const QString& name, const QByteArray& content);
    QTemporaryDir dir;
};

QString TestCountCommand::write(const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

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
    QCOMPARE(rows.size(), strings.size() + 1);
    for (int k = 0; k < strings.size(); ++k) {
        // One space counts 0 in the window's slots; given with -s it is counted like the ad hoc count.
        const QString window = strings[k] == QLatin1String(" ") ? QString::number(countOccurrences(text.toStdString(), " "))
                                                                : w->hits[k]->text();
        QCOMPARE(rows[k + 1][1], window);
    }
    delete w;
}

void TestCountCommand::formatsParseBack()
{
    const QString a = write(QStringLiteral("a.txt"), "x,y \"q\" x,y\tx,y");
    const QString b = write(QStringLiteral("b, with comma.txt"), "");
    const QStringList arguments{"-s", "x,y", "-s", "\"q\"", "-s", "\t", a, b};

    const QList<QStringList> t = tsv(orelodeCount(QStringList{"--format", "tsv"} + arguments).out);
    QCOMPARE(t[0], QStringList({"string", a, b}));
    QCOMPARE(t[1], QStringList({"\"x,y\"", "3", "0"}));
    QCOMPARE(t[3], QStringList({"\"\\t\"", "1", "0"}));

    // CSV holds the strings themselves, not the quoted display form.
    QCOMPARE(parsed(orelodeCount(QStringList{"--format", "csv"} + arguments).out, "csv"),
             QList<QByteArrayList>({{"string", a.toUtf8(), b.toUtf8()}, {"x,y", "3", "0"}, {"\"q\"", "1", "0"},
                                    {"\t", "1", "0"}}));

    const QJsonObject json = QJsonDocument::fromJson(orelodeCount(QStringList{"--format", "json"} + arguments).out).object();
    QCOMPARE(json[QStringLiteral("files")].toArray().size(), 2);
    const QJsonArray rows = json[QStringLiteral("strings")].toArray();
    QCOMPARE(rows[1].toObject()[QStringLiteral("string")].toString(), QStringLiteral("\"q\""));
    QCOMPARE(rows[1].toObject()[QStringLiteral("counts")].toArray()[0].toInt(), 1);
    QCOMPARE(rows[2].toObject()[QStringLiteral("shown")].toString(), QStringLiteral("\"\\t\""));

    const QString aligned = QString::fromUtf8(orelodeCount(QStringList{"--format", "text"} + arguments).out);
    QVERIFY2(aligned.contains(QStringLiteral("\"x,y\"")) && aligned.contains(QStringLiteral("  3")), qPrintable(aligned));
}

void TestCountCommand::csvAndJsonHoldTheStrings_data()
{
    QTest::addColumn<QByteArray>("string");
    QTest::addColumn<QString>("inJson");  // bytes that are not UTF-8 become U+FFFD
    QTest::addColumn<QString>("shown");   // text and TSV keep the escaped form
    QTest::newRow("comma") << QByteArray("a,b") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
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
    QTest::newRow("spaces") << QByteArray("  ") << QStringLiteral("  ") << QStringLiteral("\"  \"");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82") << QStringLiteral("caf\u00e9 \U0001F642")
                           << QStringLiteral("\"caf\u00e9 \U0001F642\"");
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
    const QByteArray count = QByteArray::number(qlonglong(countOccurrences((string + "|" + string).toStdString(),
                                                                           string.toStdString())));
    // Arguments are read as UTF-8, so other bytes go through a strings file.
    QStringList arguments{QStringLiteral("-s"), QString::fromUtf8(string)};
    if (arguments[1].toUtf8() != string)
        arguments = QStringList{QStringLiteral("--strings"), write(QStringLiteral("list.txt"), string + "\n")};
    arguments << name;

    const Run csvRun = orelodeCount(QStringList{"--format", "csv"} + arguments);
    QCOMPARE(csvRun.status, 0);
    QCOMPARE(parsed(csvRun.out, "csv"), QList<QByteArrayList>({{"string", name.toUtf8()}, {string, count}}));

    const Run jsonRun = orelodeCount(QStringList{"--format", "json"} + arguments);
    QCOMPARE(jsonRun.status, 0);
    QCOMPARE(parsed(jsonRun.out, "json"), QList<QByteArrayList>({{"string", name.toUtf8()}, {inJson.toUtf8(), count}}));

    const QList<QStringList> t = tsv(orelodeCount(QStringList{"--format", "tsv"} + arguments).out);
    QCOMPARE(t.size(), 2);
    QCOMPARE(t[1], QStringList({shown, QString::fromLatin1(count)}));
    const QString aligned = QString::fromUtf8(orelodeCount(QStringList{"--format", "text"} + arguments).out);
    QCOMPARE(aligned.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    QVERIFY2(aligned.split(QLatin1Char('\n'))[1].startsWith(shown + QLatin1Char(' ')), qPrintable(aligned));
}

void TestCountCommand::missingFileIsReportedOthersCounted()
{
    const QString a = write(QStringLiteral("m.txt"), "aaa");
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const Run run = orelodeCount({"--format", "tsv", "-s", "a", a, missing, dir.path(), a});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(missing.toUtf8() + ": No such file"), run.err.constData());
    QVERIFY2(run.err.contains("Is a directory"), run.err.constData());
    QCOMPARE(tsv(run.out)[1], QStringList({"\"a\"", "3", "", "", "3"}));
}

void TestCountCommand::standardInputAndStringFiles()
{
    const QString list = write(QStringLiteral("strings.txt"), "ab\r\n\nb a\nzz\n");
    const Run run = orelodeCount({"--format", "tsv", "--strings", list, "-s", "a", "-"}, "ab ab b a");
    QCOMPARE(run.status, 0);
    QCOMPARE(tsv(run.out), QList<QStringList>({{"string", "-"}, {"\"a\"", "3"}, {"\"ab\"", "2"}, {"\"b a\"", "2"},
                                               {"\"zz\"", "0"}}));
}

void TestCountCommand::largeFilesAcrossPiecesAndThreads()
{
    // 20 MiB: several threads and many blocks when mapped, several 8 MiB
    // pieces when read from standard input.
    std::mt19937 rng(5);
    std::string text(20 << 20, 'a');
    for (char& c : text)
        c = "aaab\n"[rng() % 5];
    const std::vector<std::string> patterns = {"a", "aa", "aaaa", "ab", "aba", "b\na", std::string(40, 'a')};
    QStringList arguments{"--format", "tsv"};
    for (const std::string& p : patterns)
        arguments << "-s" << QString::fromStdString(p);
    const QString file = write(QStringLiteral("large.txt"), QByteArray::fromStdString(text));
    const QList<QStringList> mapped = tsv(orelodeCount(arguments + QStringList{file}).out);
    const QList<QStringList> streamed = tsv(orelodeCount(arguments + QStringList{"-"}, QByteArray::fromStdString(text)).out);
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        const QString expected = QString::number(countOccurrences(text, patterns[k]));
        QCOMPARE(mapped[int(k) + 1][1], expected);
        QCOMPARE(streamed[int(k) + 1][1], expected);
    }
}

void TestCountCommand::savedStringsByDefault()
{
    QTemporaryDir config;
    QStringList fields(28);
    fields[0] = QStringLiteral("the");
    fields[3] = QStringLiteral(" "); // counts 0, as in the window
    fields[27] = QStringLiteral("end");
    QFile store(config.filePath(QStringLiteral("orelode.plist")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(SearchStringStore::format(fields));
    store.close();
    const Run run = orelodeCount({"--format", "tsv", write(QStringLiteral("s.txt"), "the end of the end")}, {},
                                 config.path());
    QCOMPARE(run.status, 0);
    QCOMPARE(tsv(run.out), QList<QStringList>({{"string", dir.filePath("s.txt")}, {"\"the\"", "2"}, {"\" \"", "0"},
                                               {"\"end\"", "2"}}));
}

void TestCountCommand::usageErrors()
{
    QTemporaryDir emptyConfig;
    const QString file = write(QStringLiteral("u.txt"), "x");
    const Run noStrings = orelodeCount({file}, {}, emptyConfig.path());
    QCOMPARE(noStrings.status, 2);
    QVERIFY(noStrings.err.contains("no strings"));
    QCOMPARE(orelodeCount({"-s", "x"}).status, 2); // no file
    QCOMPARE(orelodeCount({"--format", "xml", "-s", "x", file}).status, 2);
    QCOMPARE(orelodeCount({"--bogus", file}).status, 2);
    const Run help = orelodeCount({"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains("--strings"));
}

void TestCountCommand::windowCommandLineNeedsNoDisplay()
{
    const Run version = orelode({"--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QByteArray("orelode " ORELODE_VERSION_TEXT "\n"));
    const Run help = orelode({"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.contains("[FILE]") && help.out.contains("orelode count"));
    const Run unknown = orelode({"--frobnicate"});
    QCOMPARE(unknown.status, 2);
    QVERIFY2(unknown.err.contains("frobnicate"), unknown.err.constData());
    QCOMPARE(orelode({"one.txt", "two.txt"}).status, 2);
    const Run noDisplay = orelode({});
    QCOMPARE(noDisplay.status, 1);
    QVERIFY2(noDisplay.err.contains("no display"), noDisplay.err.constData());
}

void TestCountCommand::fileShrinkingWhileReadIsReported()
{
    // Another program truncates a large file while it is being counted. The
    // pages past the new end cannot be read; the process must not die of it.
    const QByteArray line = QByteArray("the quick brown fox jumps over the lazy dog\n");
    const QString path = write(QStringLiteral("shrinking.txt"), line.repeated((200 << 20) / line.size()));
    QStringList arguments{"count", "--format", "tsv"};
    for (const char* s : {"the", "fox", "dog\n", "o", "e", "quick brown", "lazy", "jumps over the"})
        arguments << "-s" << QLatin1String(s);
    QProcess p;
    p.start(QStringLiteral(ORELODE_EXECUTABLE), arguments << path);
    QVERIFY(p.waitForStarted());
    QTest::qWait(60);
    QVERIFY(QFile::resize(path, 1000));
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QByteArray err = p.readAllStandardError();
    // Either the count saw the change (status 1, said so) or it finished
    // before the file shrank (status 0).
    QVERIFY2(p.exitCode() == 0 || (p.exitCode() == 1 && err.contains("changed while it was read")), err.constData());
}

void TestCountCommand::emptyStandardInput()
{
    const Run run = orelodeCount({"--format", "tsv", "-s", "a", "-"});
    QCOMPARE(run.status, 0);
    QCOMPARE(tsv(run.out)[1], QStringList({"\"a\"", "0"}));
}

ORELODE_TEST_MAIN(TestCountCommand)
#include "tst_count_command.moc"
