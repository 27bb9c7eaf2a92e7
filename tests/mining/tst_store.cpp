/*
 * Checks how the 28 search strings survive between runs, from the bytes of the store file up to
 * the window that loads and saves them. The parse and format tests work on byte arrays alone; the
 * others put a file or a folder at storePath(), create the window, and compare its fields or the
 * file afterwards. A window reads the store when it is created, so tests delete one before asking
 * shared() for the next. The path is shared by the tests, and init() empties it before each.
 */
#include "mining/search_string_store.h"
#include "mining/window1.h"
#include "platform/platform_error.h"
#include "support/test_main.h"

#include <QClipboard>
#include <QLineEdit>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QByteArray kPlaceholderLine = QByteArray(SearchStringStore::kPlaceholder) + '\n';

QString storePath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orelode.plist");
}

// A missing file gives a text of its own, so that a comparison tells it from an empty file.
QByteArray storeContent()
{
    QFile f(storePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

void setStoreContent(const QByteArray& content)
{
    // The old file is removed before the new one is written. A failure ends the whole run with
    // qFatal, because a QVERIFY in a helper would return from the helper alone and let the test go
    // on.
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    QFile::remove(storePath());
    QFile f(storePath());
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the store");
}

QStringList fieldTexts(Window1* w)
{
    QStringList texts;
    for (QLineEdit* s : w->strings)
        texts << s->text();
    return texts;
}

// 28 fields: the given ones first, the rest empty.
QStringList fields(QStringList given)
{
    while (given.size() < 28)
        given << QString();
    return given;
}

// Files this process writes may hold at most `bytes` bytes while it lives:
// a disk that fills up, even for root.
class FileSizeLimit {
public:
    // Lowers the soft limit and keeps the hard one, so the destructor may raise it again without
    // privileges. SIGXFSZ kills the process by default; ignored, it leaves write() to fail with an
    // error the code under test can handle.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void parse_data();
    void parse();
    void formatWritesEveryFieldOnItsOwnLine();
    void firstRunCreatesPlaceholders();
    void roundTripThroughTheWindow();
    void extraLinesAreIgnoredAndNotKept();
    void longStringsComeBackWhole();
    void lineBreaksBecomeSpaces();
    void unreadableStoreIsReported();
    void failedSaveKeepsTheOldFileAndAsks();
    void readOnlyFolder();
    void closingSavesAndQuits();
};

void TestStore::init()
{
    // An earlier test may have left a folder at this path instead of a file; the first line
    // removes a file, the second a folder.
    QFile::remove(storePath());
    QDir(storePath()).removeRecursively();
    fakeDesktop().errors.clear();
    fakeDesktop().dialogs.clear();
}

void TestStore::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty file: every field empty") << QByteArray() << fields({});
    QTest::newRow("placeholders") << kPlaceholderLine.repeated(28) << fields({});
    QTest::newRow("blanks kept") << QByteArray("  \n a b \n\t\n") << fields({"  ", " a b ", "\t"});
    QTest::newRow("CRLF lines") << QByteArray("one\r\ntwo\r\n") << fields({"one", "two"});
    QTest::newRow("empty line k empties field k") << QByteArray("a\n\nc\n") << fields({"a", "", "c"});
    QTest::newRow("no final line break") << QByteArray("a\nb") << fields({"a", "b"});
    // With a blank after it the placeholder is ordinary text, so field 1 keeps it; the exact line
    // after it reads as an empty field 2.
    QTest::newRow("placeholder only as a whole line") << QByteArray("@#@#@#@#@# \n@#@#@#@#@#\n")
                                                      << fields({"@#@#@#@#@# "});
    QTest::newRow("lines past the 28th ignored")
        << (QByteArray("x\n").repeated(28) + "extra\n") << QStringList(28, QStringLiteral("x"));
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\n") << fields({"caf\u00e9"});
    // The literal is split because "\xffb" would be read as one longer hex escape.
    QTest::newRow("invalid UTF-8 loads") << QByteArray("a\xff" "b\n") << fields({"a\ufffd" "b"});
}

void TestStore::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QCOMPARE(SearchStringStore::parse(content), expected);
}

void TestStore::formatWritesEveryFieldOnItsOwnLine()
{
    // The line break inside "a\nb" is written as a space, so the count stays at 28, one break for
    // each field. An empty field and one holding the placeholder text give the same line.
    const QByteArray content = SearchStringStore::format(fields({"", " lead", "trail ", "@#@#@#@#@#", "a\nb"}));
    QCOMPARE(content.count('\n'), 28);
    QVERIFY(content.startsWith(kPlaceholderLine + " lead\ntrail \n@#@#@#@#@#\na b\n" + kPlaceholderLine));
}

void TestStore::firstRunCreatesPlaceholders()
{
    Window1* w = Window1::shared();
    QCOMPARE(storeContent(), kPlaceholderLine.repeated(28));
    QCOMPARE(fieldTexts(w), fields({}));
    delete w;
}

void TestStore::roundTripThroughTheWindow()
{
    Window1* w = Window1::shared();
    const QStringList typed = fields({" lead", "trail ", "   ", "caf\u00e9 \U0001F642", "", "@#@#@#@#@#"});
    for (int k = 0; k < 28; ++k)
        w->strings[k]->setText(typed[k]);
    w->strings[27]->setText(QStringLiteral("last"));
    w->savePlistSimple();
    delete w;

    // The first window is gone, so this one takes its fields from the file just saved.
    w = Window1::shared();
    QStringList expected = typed;
    expected[5] = QString(); // the placeholder itself stands for an empty field
    expected[27] = QStringLiteral("last");
    QCOMPARE(fieldTexts(w), expected);

    QFile::remove(storePath()); // removed by hand: saving creates it again
    w->savePlistSimple();
    QCOMPARE(SearchStringStore::parse(storeContent()), expected);
    delete w;
}

void TestStore::extraLinesAreIgnoredAndNotKept()
{
    // 31 lines go in; the first 28 fill the fields, and saving writes those 28 alone.
    setStoreContent(QByteArray("s\n").repeated(30) + "more\n");
    Window1* w = Window1::shared();
    QCOMPARE(fieldTexts(w), QStringList(28, QStringLiteral("s")));
    w->savePlistSimple();
    QCOMPARE(storeContent(), QByteArray("s\n").repeated(28));
    delete w;

    setStoreContent("only\ntwo\n"); // a short file: the missing lines are empty
    w = Window1::shared();
    QCOMPARE(fieldTexts(w), fields({"only", "two"}));
    delete w;
}

void TestStore::longStringsComeBackWhole()
{
    // Far past a line edit's default limit of 32,767 characters.
    const QString longest = QStringLiteral("ab\u00e9").repeated(40000);
    // Field 1 gets 40,000 times 3, or 120,000 characters; field 2 gets 32,768, one more than the
    // default limit. Sizes are compared in the window first, then in the saved file, so a cut on
    // loading is told from one on saving.
    setStoreContent(SearchStringStore::format(fields({longest, QStringLiteral("x").repeated(32768)})));
    Window1* w = Window1::shared();
    QCOMPARE(w->strings[0]->text().size(), longest.size());
    QCOMPARE(w->strings[1]->text().size(), 32768);
    w->savePlistSimple();
    delete w;
    const QStringList saved = SearchStringStore::parse(storeContent());
    QCOMPARE(saved[0], longest);
    QCOMPARE(saved[1].size(), 32768);
}

void TestStore::lineBreaksBecomeSpaces()
{
    Window1* w = Window1::shared();
    // Each break character becomes one space, so "\r\n" leaves two. Pasting is tested apart from
    // setText because it reaches the field another way.
    w->strings[0]->setText(QStringLiteral("a\nb\r\nc"));
    QCOMPARE(w->strings[0]->text(), QStringLiteral("a b  c"));
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
    w->strings[1]->setFocus();
    w->strings[1]->paste();
    QCOMPARE(w->strings[1]->text(), QStringLiteral("x y"));
    w->savePlistSimple();
    delete w;
    w = Window1::shared();
    QCOMPARE(fieldTexts(w), fields({"a b  c", "x y"}));
    delete w;
}

void TestStore::unreadableStoreIsReported()
{
    QVERIFY(QDir().mkpath(storePath())); // a folder where the file should be
    Window1* w = Window1::shared();
    QCOMPARE(fakeDesktop().errors.size(), 1);
    QVERIFY2(fakeDesktop().errors[0].contains(storePath()), qPrintable(fakeDesktop().errors[0]));
    QCOMPARE(fieldTexts(w), fields({}));
    QVERIFY(w->isVisible()); // the program goes on
    delete w;
}

void TestStore::failedSaveKeepsTheOldFileAndAsks()
{
    const QByteArray old = SearchStringStore::format(fields({"saved before"}));
    setStoreContent(old);
    Window1* w = Window1::shared();
    w->strings[0]->setText(QStringLiteral("typed since"));

    {
        // Sixteen bytes cannot hold 28 lines, so the save must fail. The block ends the limit
        // before the later steps write the store again.
        const FileSizeLimit diskFull(16);
        // The answer is queued before close(), which asks its question before it returns.
        fakeDesktop().dialogAnswers.push_back(platform::DialogButton::Cancel);
        QVERIFY(!w->close()); // the person keeps the window open
    }
    QVERIFY(w->isVisible());
    QCOMPARE(storeContent(), old);
    QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(1));
    const QString explanation = fakeDesktop().dialogs[0].explanation;
    QVERIFY2(explanation.contains(storePath()) && explanation.contains(QStringLiteral("disk is full")),
             qPrintable(explanation));

    // A folder in the file's place: the save fails too, the person quits
    // without saving, and the window closes.
    setStoreContent(old);
    QFile::remove(storePath());
    QVERIFY(QDir().mkpath(storePath()));
    fakeDesktop().dialogAnswers.push_back(platform::DialogButton::Action);
    QPointer<Window1> closing = w;
    QVERIFY(w->close());
    QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(2));
    QVERIFY(QFileInfo(storePath()).isDir());
    // No event loop runs here to carry out the window's deferred deletion, so it is delivered by
    // hand before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closing.isNull());
}

void TestStore::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("running as root, whom folder permissions do not stop; the full-disk case covers a failed save");
    const QByteArray old = SearchStringStore::format(fields({"saved before"}));
    setStoreContent(old);
    const QString folder = QFileInfo(storePath()).absolutePath();
    // Only the folder loses its write permission. The file in it stays writable, so the failure
    // expected here comes from write() needing to change the folder's entries.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString failure;
    // The exception is caught and kept, so that the folder gets its permissions back before a
    // check can leave the test.
    try {
        SearchStringStore::write(storePath(), fields({"typed since"}));
    } catch (const platform::PlatformError& e) {
        failure = e.message();
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(failure.contains(storePath()), qPrintable(failure));
    QCOMPARE(storeContent(), old);
}

void TestStore::closingSavesAndQuits()
{
    Window1* w = Window1::shared();
    w->strings[13]->setText(QStringLiteral("fourteen"));
    // The close runs once exec() has started. If closing does not end the loop, the second timer
    // does after ten seconds, and its code 99 fails the comparison with 0 instead of hanging the
    // run.
    QTimer::singleShot(0, w, [w] { w->close(); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(SearchStringStore::parse(storeContent()), fields({"", "", "", "", "", "", "", "", "", "", "", "", "",
                                                               "fourteen"}));
}

ORELODE_TEST_MAIN(TestStore)
#include "tst_store.moc"
