/*
 * Checks how 28 search strings are kept in a file, one to a line, both through SearchStringStore
 * directly and through the window, which loads the file when Window1::shared() makes it and saves
 * it when it closes. The cases that touch the disk share one path, and those with a window also
 * share fakeDesktop(), which records errors and dialogs and gives answers queued beforehand;
 * init() resets both. A typical case puts bytes in place, makes the window, edits fields, queues
 * an answer, closes, and compares the bytes of the file. Answers must be queued before the close,
 * because close() asks its question while it runs.
 */
#include "core/error.h"
#include "core/search_string_store.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QClipboard>
#include <QLineEdit>
#include <QLocalServer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace orelode;

namespace {

// The line that stands for an empty field; 28 of them make a store without strings.
const QByteArray kPlaceholderLine = QByteArray(SearchStringStore::kPlaceholder) + '\n';

QString storePath()
{
    // Needs XDG_CONFIG_HOME to be set, since the path is this variable with the file name added.
    // It is read anew at each call.
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orelode.plist");
}

QByteArray storeContent()
{
    QFile f(storePath());
    // A missing file gives a text of its own, so a comparison with an empty file's content cannot
    // pass by mistake.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

void setStoreContent(const QByteArray& content)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    // Removed first, so that the write makes a new file, whatever mode, owner or link the old one
    // had. A case that wants a special mode or owner sets it afterwards.
    QFile::remove(storePath());
    QFile f(storePath());
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the store");
}

// The texts in the order of the fields: index k here is line k + 1 of the file.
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

// What follows the 28th line of `content`.
QByteArray restOf(const QByteArray& content)
{
    qsizetype at = 0;
    // A text with fewer than 28 lines has no rest. For "a\nb", at goes from 0 to 2, then to 3, the
    // size, as no further break is found; the loop ends and mid(3) is empty.
    for (int k = 0; k < 28 && at < content.size(); ++k) {
        const qsizetype end = content.indexOf('\n', at);
        at = end < 0 ? content.size() : end + 1;
    }
    return content.mid(at);
}

struct stat storeStatus()
{
    // lstat looks at the entry itself, so for a symbolic link it reports the link and not what the
    // link points to.
    struct stat st {};
    if (::lstat(QFile::encodeName(storePath()).constData(), &st) != 0)
        qFatal("the store is missing");
    return st;
}

void setStoreMode(mode_t mode)
{
    if (::chmod(QFile::encodeName(storePath()).constData(), mode) != 0)
        qFatal("cannot change the store's mode");
}

// Closes the window as its close box would; true when it closed (and is gone).
bool closeWindow(Window1* w)
{
    // The window may be freed below, after which w dangles; a QPointer turns null instead and can
    // still be asked.
    QPointer<Window1> closing = w;
    if (!w->close())
        return false;
    // No event loop runs in these cases, so a deletion that close() left for later has to be
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closing.isNull();
}

// Files this process writes may hold at most `bytes` bytes while it lives:
// a disk that fills up, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without being root.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace

// Qt Test calls init() before and cleanup() after each row of data, so a row starts without a
// store and without leftover errors, dialogs or answers. A slot ending in _data supplies the rows
// for the slot of the same name.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void parse_data();
    void parse();
    void formatWritesEveryFieldOnItsOwnLine();
    void emptyFieldsAreWrittenAsThePlaceholder_data();
    void emptyFieldsAreWrittenAsThePlaceholder();
    void linesAfterThe28thAreKept_data();
    void linesAfterThe28thAreKept();
    void firstRunCreatesPlaceholders();
    void roundTripThroughTheWindow();
    void extraLinesAreIgnoredAndKept();
    void longStringsComeBackWhole();
    void lineBreaksBecomeSpaces();
    void unreadableStoreIsReported();
    void failedSaveKeepsTheOldFileAndAsks();
    void readOnlyFolder();
    void closingSavesAndQuits();
    void storeThatIsNotAFile_data();
    void storeThatIsNotAFile();
    void unreadStoreIsReplacedOnlyWhenAsked_data();
    void unreadStoreIsReplacedOnlyWhenAsked();
    void changedStoreIsReplacedOnlyWhenAsked_data();
    void changedStoreIsReplacedOnlyWhenAsked();
    void untouchedLinesComeBackByteForByte_data();
    void untouchedLinesComeBackByteForByte();
    void replacingKeepsModeAndOwner_data();
    void replacingKeepsModeAndOwner();
    void symlinkedStoreIsWrittenThrough();
};

void TestStore::init()
{
    // Two removals, because some cases leave a folder at this path: the first takes away a file,
    // link or other node, the second a folder with its content.
    QFile::remove(storePath());
    QDir(storePath()).removeRecursively();
    // Answers are cleared too: a case may queue one that is not used, and it would otherwise reply
    // to the next case's question.
    fakeDesktop().errors.clear();
    fakeDesktop().dialogs.clear();
    fakeDesktop().dialogAnswers.clear();
}

void TestStore::cleanup()
{
    // A window left over would keep its old fields; without it, the next case's shared() loads the
    // store afresh.
    delete Window1::existing(); // left open by a failed or cancelled case
}

void TestStore::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // Lines that the file lacks give empty fields, so parse returns 28 texts even for no bytes at
    // all.
    QTest::newRow("empty file: every field empty") << QByteArray() << fields({});
    QTest::newRow("placeholders") << kPlaceholderLine.repeated(28) << fields({});
    QTest::newRow("blanks kept") << QByteArray("  \n a b \n\t\n") << fields({"  ", " a b ", "\t"});
    QTest::newRow("CRLF lines") << QByteArray("one\r\ntwo\r\n") << fields({"one", "two"});
    // An empty line keeps its place: "c" stays in field 3 and does not move up to field 2.
    QTest::newRow("empty line k empties field k") << QByteArray("a\n\nc\n") << fields({"a", "", "c"});
    QTest::newRow("no final line break") << QByteArray("a\nb") << fields({"a", "b"});
    QTest::newRow("placeholder only as a whole line") << QByteArray("@#@#@#@#@# \n@#@#@#@#@#\n")
                                                      << fields({"@#@#@#@#@# "});
    QTest::newRow("lines past the 28th ignored")
        << (QByteArray("x\n").repeated(28) + "extra\n") << QStringList(28, QStringLiteral("x"));
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\n") << fields({"caf\u00e9"});
    QTest::newRow("byte-order mark dropped from line 1 only")
        << QByteArray("\xef\xbb\xbf" "a\n\xef\xbb\xbf" "b\n") << fields({"a", QChar(0xFEFF) + QStringLiteral("b")});
    // Not UTF-8: read as Latin-1, as File > Open reads such a text, so that
    // every byte shows as a character of its own.
    QTest::newRow("invalid UTF-8 as Latin-1") << QByteArray("caf\xe9\na\xff" "b\n") << fields({"caf\u00e9", "a\u00ff" "b"});
}

void TestStore::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QCOMPARE(SearchStringStore::parse(content), expected);
}

void TestStore::formatWritesEveryFieldOnItsOwnLine()
{
    // Field 4 holds the placeholder as typed text and is written as it is, so it reads back as
    // empty. The line break in field 5 becomes a blank, since a raw one would push the later
    // fields down a line; the count of 28 breaks below would then be 29.
    const QByteArray content = SearchStringStore::format(fields({"", " lead", "trail ", "@#@#@#@#@#", "a\nb"}));
    QCOMPARE(content.count('\n'), 28);
    QVERIFY(content.startsWith(kPlaceholderLine + " lead\ntrail \n@#@#@#@#@#\na b\n" + kPlaceholderLine));
    // A field 1 that starts with a byte-order mark keeps it.
    const QStringList marked = fields({QChar(0xFEFF) + QStringLiteral("x")});
    QCOMPARE(SearchStringStore::parse(SearchStringStore::format(marked)), marked);
}

void TestStore::emptyFieldsAreWrittenAsThePlaceholder_data()
{
    QTest::addColumn<QString>("text");                   // what the field holds
    QTest::addColumn<std::optional<QByteArray>>("bytes"); // the line it was loaded from, if any
    QTest::addColumn<QByteArray>("written");             // the line written, without its "\n"

    const QByteArray placeholder(SearchStringStore::kPlaceholder);
    // No bytes at all means that the field was typed, not loaded; the next row has bytes, but of
    // an empty line. Both are written as the placeholder.
    QTest::newRow("typed empty") << QString() << std::optional<QByteArray>() << placeholder;
    QTest::newRow("empty line loaded") << QString() << std::optional(QByteArray()) << placeholder;
    QTest::newRow("empty CRLF line loaded") << QString() << std::optional(QByteArray("\r")) << placeholder;
    QTest::newRow("placeholder with CR loaded") << QString() << std::optional(placeholder + '\r') << placeholder;
    QTest::newRow("byte-order mark alone loaded") << QString() << std::optional(QByteArray("\xef\xbb\xbf"))
                                                  << placeholder;
    // The loaded bytes win over the text: é came in as the single byte \xe9 and goes out as that
    // byte, not as the two bytes of UTF-8.
    QTest::newRow("text loaded: its bytes") << "caf\u00e9" << std::optional(QByteArray("caf\xe9")) << QByteArray("caf\xe9");
    QTest::newRow("CRLF text loaded: its bytes") << "one" << std::optional(QByteArray("one\r")) << QByteArray("one\r");
    QTest::newRow("blanks loaded: kept") << "  " << std::optional(QByteArray("  ")) << QByteArray("  ");
    QTest::newRow("typed text") << " a " << std::optional<QByteArray>() << QByteArray(" a ");
}

void TestStore::emptyFieldsAreWrittenAsThePlaceholder()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QByteArray>, bytes);
    QFETCH(QByteArray, written);
    // One line is given, and format fills up the other 27 with placeholders.
    const QByteArray content = SearchStringStore::format(QList<SearchStringStore::Line>{{text, bytes}});
    QCOMPARE(content, written + '\n' + kPlaceholderLine.repeated(27));
    // Reading the result back gives the text shown before, whichever bytes were written for it.
    QCOMPARE(SearchStringStore::parse(content).value(0), text);
}

void TestStore::linesAfterThe28thAreKept_data()
{
    QTest::addColumn<QByteArray>("old"); // the file before the save
    QTest::addColumn<SearchStringStore::Rest>("rest");
    QTest::addColumn<QByteArray>("kept"); // what follows the 28 lines written

    const QByteArray head = QByteArray("s\n").repeated(28);
    QByteArray many; // 10,000 lines in all
    for (int line = 29; line <= 10000; ++line)
        many += "line " + QByteArray::number(line) + '\n';
    QTest::newRow("10,000 lines") << head + many << SearchStringStore::Rest::Keep << many;
    // The zero byte is added as a char of its own, because within the literal it would end the
    // string there. With it come a lone CR, an empty CRLF line, a byte that is not UTF-8 and a
    // last line without a break.
    const QByteArray odd = QByteArray("a\r\n\r\n\n") + '\0' + "\xff\rb\r\nno final break";
    QTest::newRow("any bytes, line ends as they are") << head + odd << SearchStringStore::Rest::Keep << odd;
    QTest::newRow("CRLF lines before") << QByteArray("s\r\n").repeated(28) + "x\r\n"
                                       << SearchStringStore::Rest::Keep << QByteArray("x\r\n");
    QTest::newRow("28th line without a break") << head.chopped(1) << SearchStringStore::Rest::Keep << QByteArray();
    QTest::newRow("exactly 28 lines") << head << SearchStringStore::Rest::Keep << QByteArray();
    QTest::newRow("short file") << QByteArray("a\nb") << SearchStringStore::Rest::Keep << QByteArray();
    QTest::newRow("no file") << QByteArray() << SearchStringStore::Rest::Keep << QByteArray();
    QTest::newRow("dropped when asked") << head + many << SearchStringStore::Rest::Drop << QByteArray();
}

void TestStore::linesAfterThe28thAreKept()
{
    QFETCH(QByteArray, old);
    QFETCH(SearchStringStore::Rest, rest);
    QFETCH(QByteArray, kept);
    // Empty bytes stand for no file at all: write then has to create it.
    if (!old.isEmpty())
        setStoreContent(old);
    const QStringList saved = fields({"new", "", "  "});
    SearchStringStore::write(storePath(), saved, rest);
    // The old file's first 28 lines are replaced as a block and its rest is appended unchanged, or
    // left out with Rest::Drop.
    QCOMPARE(storeContent(), SearchStringStore::format(saved) + kept);
    // The rest does not reach the fields, even where it holds bytes that are not UTF-8.
    QCOMPARE(SearchStringStore::read(storePath()), saved);
}

void TestStore::firstRunCreatesPlaceholders()
{
    Window1* w = Window1::shared();
    // Making the window is enough to create the file; nothing has been saved or closed yet.
    QCOMPARE(storeContent(), kPlaceholderLine.repeated(28));
    QCOMPARE(fieldTexts(w), fields({}));
    delete w;
}

void TestStore::roundTripThroughTheWindow()
{
    Window1* w = Window1::shared();
    // Blanks at either end, blanks alone, a character beyond 16 bits, an empty field and the
    // placeholder typed as text: what trimming or a wrong encoding would damage.
    const QStringList typed = fields({" lead", "trail ", "   ", "caf\u00e9 \U0001F642", "", "@#@#@#@#@#"});
    for (int k = 0; k < 28; ++k)
        w->strings[k]->setText(typed[k]);
    w->strings[27]->setText(QStringLiteral("last"));
    w->savePlistSimple();
    delete w;

    // The second window gets its texts from the file alone, so this compares what was really
    // stored.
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

void TestStore::extraLinesAreIgnoredAndKept()
{
    // The extra part ends without a break and has a CRLF inside, so a save that rebuilt it line by
    // line would show.
    const QByteArray extra = QByteArray("s\n").repeated(2) + "more\r\nno break";
    setStoreContent(QByteArray("s\n").repeated(28) + extra);
    Window1* w = Window1::shared();
    QCOMPARE(fieldTexts(w), QStringList(28, QStringLiteral("s")));
    // Field 28 is the last line before the extra ones. A border one line off would lose "more" or
    // leave the old "s" in the file.
    w->strings[27]->setText(QStringLiteral("last"));
    QVERIFY(closeWindow(w));
    QCOMPARE(storeContent(), QByteArray("s\n").repeated(27) + "last\n" + extra);

    setStoreContent("only\ntwo\n"); // a short file: the missing lines are empty
    w = Window1::shared();
    QCOMPARE(fieldTexts(w), fields({"only", "two"}));
    delete w;
}

void TestStore::longStringsComeBackWhole()
{
    // Far past a line edit's default limit of 32,767 characters.
    const QString longest = QStringLiteral("ab\u00e9").repeated(40000);
    // The first text has 120,000 characters, the second 32,768, one past the default limit. Both
    // must survive loading into a field as well as saving from it.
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
    w->strings[0]->setText(QStringLiteral("a\nb\r\nc"));
    // The CR and the LF each become a blank, so "\r\n" gives two of them.
    QCOMPARE(w->strings[0]->text(), QStringLiteral("a b  c"));
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
    w->strings[1]->setFocus();
    // Pasting reaches the field by another way than setText, so it is tested on its own.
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
    // Exactly one message for the failed load, shown while shared() makes the window; it has to
    // name the path.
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
        // Any store is longer than 16 bytes, as it has 28 lines, so the save must fail. The block
        // ends the limit before setStoreContent writes again below.
        const FileSizeLimit diskFull(16);
        fakeDesktop().dialogAnswers.push_back(platform::DialogButton::Cancel);
        QVERIFY(!w->close()); // the person keeps the window open
    }
    QVERIFY(w->isVisible());
    // The old bytes are whole after a save that failed midway, so the new content cannot have been
    // written over them in place.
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
    // Action means quitting without saving in this dialog, while in the question about replacing a
    // file it means Replace.
    fakeDesktop().dialogAnswers.push_back(platform::DialogButton::Action);
    // The window is freed once the deferred deletion is delivered below, so w must not be used
    // after that; closing tells whether it is gone.
    QPointer<Window1> closing = w;
    QVERIFY(w->close());
    QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(2));
    // The folder is still there: a save must not clear away what stands in the file's place.
    QVERIFY(QFileInfo(storePath()).isDir());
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
    // Without write permission on the folder no new file can be made beside the old one, though
    // the old file itself stays writable.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString failure;
    try {
        SearchStringStore::write(storePath(), fields({"typed since"}));
    } catch (const orelode::Error& e) {
        failure = e.message();
    }
    // Given back before the checks: QVERIFY2 leaves the function when it fails, and the folder
    // would stay closed to the cases after this one.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(failure.contains(storePath()), qPrintable(failure));
    QCOMPARE(storeContent(), old);
}

void TestStore::closingSavesAndQuits()
{
    Window1* w = Window1::shared();
    w->strings[13]->setText(QStringLiteral("fourteen"));
    // Runs as soon as the event loop starts, so the window closes inside exec() as it would for a
    // person.
    QTimer::singleShot(0, w, [w] { w->close(); });
    // Ends the loop with 99 if closing the window did not, so that the case fails instead of
    // hanging. A result of 0 shows that the close itself ended it.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(SearchStringStore::parse(storeContent()), fields({"", "", "", "", "", "", "", "", "", "", "", "", "",
                                                               "fourteen"}));
}

enum class Node { NamedPipe, Device, Socket };

void TestStore::storeThatIsNotAFile_data()
{
    QTest::addColumn<Node>("node");
    QTest::newRow("named pipe") << Node::NamedPipe;
    QTest::newRow("device") << Node::Device;
    QTest::newRow("socket") << Node::Socket;
}

void TestStore::storeThatIsNotAFile()
{
    QFETCH(Node, node);
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    // Declared outside the switch because QLocalServer removes its socket file when it is
    // destroyed; the node has to last until the final comparison.
    QLocalServer socket;
    switch (node) {
    case Node::NamedPipe: // opening it would wait for a writer forever
        QVERIFY(::mkfifo(QFile::encodeName(storePath()).constData(), 0600) == 0);
        break;
    case Node::Device: // reads as empty, and would be replaced at quit
        // A node of its own (root may make one), so that a fault can only
        // ever replace that one.
        if (::geteuid() == 0)
            QVERIFY(::mknod(QFile::encodeName(storePath()).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), storePath()));
        break;
    case Node::Socket:
        QVERIFY(socket.listen(storePath()));
        break;
    }
    // Taken before the window exists, so that a change made on loading is noticed as well as one
    // made on closing.
    const struct stat before = storeStatus();

    Window1* w = Window1::shared();
    QCOMPARE(fakeDesktop().errors.size(), 1);
    const QString message = fakeDesktop().errors[0];
    QVERIFY2(message.contains(storePath()) && message.contains(QStringLiteral("not a regular file")),
             qPrintable(message));
    QCOMPARE(fieldTexts(w), fields({}));
    QVERIFY(w->isVisible());

    // `orelode count` reads the saved strings through the same reader.
    QString failure;
    try {
        // Has to throw rather than return empty fields, or a caller would take a pipe or a device
        // for a store without strings.
        SearchStringStore::read(storePath());
    } catch (const orelode::Error& e) {
        failure = e.message();
    }
    QVERIFY2(failure.contains(QStringLiteral("not a regular file")), qPrintable(failure));

    // Nothing typed: quitting leaves it alone without a question.
    QVERIFY(closeWindow(w));
    QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(0));
    const struct stat after = storeStatus();
    // The same inode and the same type and permission bits: the node was neither replaced by a
    // regular file nor changed.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

// What a person would choose. None means that no question is expected; Quit is the middle button,
// whose caption depends on the question asked.
enum class Answer { None, Replace, Quit, Cancel };

// Closes `w` with `answer` ready for the question it may ask (None: no answer
// given); true when the window closed.
bool closeAnswering(Window1* w, Answer answer)
{
    // With None nothing is queued, and checkQuestion later makes sure that no dialog came up.
    if (answer != Answer::None) {
        fakeDesktop().dialogAnswers.push_back(answer == Answer::Replace ? platform::DialogButton::Action
                                              : answer == Answer::Quit  ? platform::DialogButton::Alternate
                                                                        : platform::DialogButton::Cancel);
    }
    return closeWindow(w);
}

// Exactly one question about replacing the file was asked when an answer was
// ready, none otherwise.
void checkQuestion(Answer answer, const QString& alternateCaption)
{
    // QCOMPARE returns from this helper when it fails, so dialogs[0] below is not touched when the
    // list is empty. It does not leave the calling test, which therefore asks currentTestFailed()
    // afterwards.
    QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(answer == Answer::None ? 0 : 1));
    if (answer == Answer::None)
        return;
    const platform::MessageDialog& asked = fakeDesktop().dialogs[0];
    QVERIFY2(asked.explanation.contains(storePath()), qPrintable(asked.explanation));
    QCOMPARE(asked.actionCaption, QStringLiteral("Replace"));
    QCOMPARE(asked.alternateCaption, alternateCaption);
    QCOMPARE(asked.cancelCaption, QStringLiteral("Cancel"));
}

void TestStore::unreadStoreIsReplacedOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("replaced");

    // The file could not be read, so the empty fields are not its content; writing them unasked
    // would lose the saved strings.
    QTest::newRow("nothing typed: no question, file kept") << QString() << Answer::None << true << false;
    QTest::newRow("Replace") << "typed" << Answer::Replace << true << true;
    QTest::newRow("Quit Without Saving") << "typed" << Answer::Quit << true << false;
    QTest::newRow("Cancel") << "typed" << Answer::Cancel << false << false;
}

void TestStore::unreadStoreIsReplacedOnlyWhenAsked()
{
    QFETCH(QString, typed);
    QFETCH(Answer, answer);
    QFETCH(bool, closes);
    QFETCH(bool, replaced);

    // Write-only: no one may read it, root included.
    const QByteArray old = SearchStringStore::format(fields({"saved before"}));
    setStoreContent(old);
    setStoreMode(0200);

    Window1* w = Window1::shared();
    QCOMPARE(fakeDesktop().errors.size(), 1);
    QVERIFY2(fakeDesktop().errors[0].contains(storePath()), qPrintable(fakeDesktop().errors[0]));
    QCOMPARE(fieldTexts(w), fields({}));
    // Real key events, as from a person typing. An empty text sends none, which leaves the fields
    // untouched.
    QTest::keyClicks(w->strings[0], typed);

    QCOMPARE(closeAnswering(w, answer), closes);
    checkQuestion(answer, QStringLiteral("Quit Without Saving"));
    if (QTest::currentTestFailed())
        return;
    // Checked before the mode is changed for reading. Even a replaced file keeps 0200; the mask
    // drops the file type bits.
    QCOMPARE(storeStatus().st_mode & 07777, mode_t(0200));
    setStoreMode(0600);
    QCOMPARE(storeContent(), replaced ? SearchStringStore::format(fields({typed})) : old);
    // After Cancel the window is still open and belongs to the test. Where it closed, it is
    // already deleted.
    if (!closes)
        delete w;
}

void TestStore::changedStoreIsReplacedOnlyWhenAsked_data()
{
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("replaced");

    const QByteArray other = SearchStringStore::format(fields({"written by another program"}));
    const QByteArray same = SearchStringStore::format(fields({"mine"}));
    // The question depends on the 28 strings, not on the file having been rewritten: the same
    // strings in a new file raise none, and the typed text is saved.
    QTest::newRow("same lines written again: no question") << same << Answer::None << true << true;
    QTest::newRow("only lines past the 28th added: no question")
        << (same + "more\n") << Answer::None << true << true;
    // Empty bytes stand for a removed file. There is nothing left to lose, so the save creates it
    // again without asking.
    QTest::newRow("removed: no question") << QByteArray() << Answer::None << true << true;
    QTest::newRow("Replace") << other << Answer::Replace << true << true;
    QTest::newRow("Keep the File's Strings") << other << Answer::Quit << true << false;
    QTest::newRow("Cancel") << other << Answer::Cancel << false << false;
}

void TestStore::changedStoreIsReplacedOnlyWhenAsked()
{
    QFETCH(QByteArray, theirs);
    QFETCH(Answer, answer);
    QFETCH(bool, closes);
    QFETCH(bool, replaced);

    setStoreContent(SearchStringStore::format(fields({"mine"})));
    Window1* w = Window1::shared();
    // Typed into field 2, so that the expected result holds both the loaded "mine" and the new
    // text.
    QTest::keyClicks(w->strings[1], QStringLiteral("typed"));
    if (theirs.isEmpty())
        QFile::remove(storePath());
    else
        setStoreContent(theirs); // another program rewrites it meanwhile

    // The close comes first: it is what brings up the dialog that checkQuestion then looks at.
    QCOMPARE(closeAnswering(w, answer), closes);
    checkQuestion(answer, QStringLiteral("Keep the File's Strings"));
    if (QTest::currentTestFailed())
        return;
    // Lines another program added after the 28th stay.
    QCOMPARE(storeContent(), replaced ? SearchStringStore::format(fields({"mine", "typed"})) + restOf(theirs) : theirs);
    if (!closes)
        delete w;
}

void TestStore::untouchedLinesComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("line");  // line 1 as the file holds it, without its "\n"
    QTest::addColumn<QString>("shown");    // what field 1 shows
    QTest::addColumn<QString>("typed");    // typed at its end before quitting
    QTest::addColumn<QByteArray>("saved"); // line 1 as saved

    // An untouched field returns the bytes it came from. Once edited, as in the next row, the
    // whole line is written as UTF-8: \xe9 becomes \xc3\xa9 and the typed s follows.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << "caf\u00e9" << QString() << QByteArray("caf\xe9");
    QTest::newRow("Latin-1, edited: saved as UTF-8")
        << QByteArray("caf\xe9") << "caf\u00e9" << "s" << QByteArray("caf\xc3\xa9s");
    QTest::newRow("binary bytes") << QByteArray("\x01\x80\xfe\xff", 4) << "\u0001\u0080\u00fe\u00ff" << QString()
                                  << QByteArray("\x01\x80\xfe\xff", 4);
    // The field shows the CR as a blank, but the shown text is not what gets saved while nobody
    // edits it. After typing c, the blank is real and the line becomes "a bc".
    QTest::newRow("lone CR") << QByteArray("a\rb") << "a b" << QString() << QByteArray("a\rb");
    QTest::newRow("lone CR, edited: a space") << QByteArray("a\rb") << "a b" << "c" << QByteArray("a bc");
    QTest::newRow("CRLF") << QByteArray("one\r") << "one" << QString() << QByteArray("one\r");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << "caf\u00e9" << QString() << QByteArray("caf\xc3\xa9");
    // The exception to keeping bytes: an untouched empty line, with or without CR, is still
    // written as the placeholder.
    QTest::newRow("empty line: the placeholder") << QByteArray() << QString() << QString()
                                                 << QByteArray(SearchStringStore::kPlaceholder);
    QTest::newRow("empty CRLF line: the placeholder") << QByteArray("\r") << QString() << QString()
                                                      << QByteArray(SearchStringStore::kPlaceholder);
    QTest::newRow("empty line, typed into") << QByteArray() << QString() << "new" << QByteArray("new");
}

void TestStore::untouchedLinesComeBackByteForByte()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);

    setStoreContent(line + "\nnext\n");
    Window1* w = Window1::shared();
    QCOMPARE(w->strings[0]->text(), shown);
    // Puts the cursor after the last character without selecting anything, so the keys add to the
    // text and do not replace or precede it.
    w->strings[0]->end(false);
    QTest::keyClicks(w->strings[0], typed);
    QVERIFY(closeWindow(w));
    QCOMPARE(storeContent(), saved + "\nnext\n" + kPlaceholderLine.repeated(26));
}

void TestStore::replacingKeepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("owner"); // -1: this process's user
    QTest::addColumn<bool>("saved");

    QTest::newRow("0640") << 0640 << -1 << true;
    QTest::newRow("0604") << 0604 << -1 << true;
    QTest::newRow("another user's, 0600") << 0600 << 4321 << true;
    // The owner may not write the file, so the save must refuse it, even where the folder would
    // allow a new file to take its place.
    QTest::newRow("read-only 0444: not replaced") << 0444 << -1 << false;
}

void TestStore::replacingKeepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(int, owner);
    QFETCH(bool, saved);

    const QByteArray old = SearchStringStore::format(fields({"saved before"}));
    setStoreContent(old);
    // Only the row with another owner needs root and is skipped otherwise; -1 leaves the owner as
    // it is.
    if (owner >= 0) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        QVERIFY(::chown(QFile::encodeName(storePath()).constData(), uid_t(owner), gid_t(owner)) == 0);
    }
    setStoreMode(mode_t(mode));
    // Taken after chown and chmod. A save that puts a new file in the old one's place would give
    // it this process's own user and mode, which the comparisons below would show.
    const struct stat before = storeStatus();

    Window1* w = Window1::shared();
    QCOMPARE(fakeDesktop().errors, QStringList());
    QCOMPARE(w->strings[0]->text(), QStringLiteral("saved before"));
    QTest::keyClicks(w->strings[1], QStringLiteral("typed"));
    // Queued for the writable rows too, though a save that works asks nothing; init() clears it.
    // In the read-only row it keeps the window open, so closeWindow returns false, the value of
    // saved.
    fakeDesktop().dialogAnswers.push_back(platform::DialogButton::Cancel);
    QCOMPARE(closeWindow(w), saved);

    const struct stat after = storeStatus();
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Only now made readable for storeContent(), as the mode has already been compared.
    setStoreMode(0600);
    QCOMPARE(storeContent(), saved ? SearchStringStore::format(fields({"saved before", "typed"})) : old);
    if (!saved) {
        // Told why, and asked, like any save that fails.
        QCOMPARE(fakeDesktop().dialogs.size(), std::size_t(1));
        const QString explanation = fakeDesktop().dialogs[0].explanation;
        QVERIFY2(explanation.contains(storePath()) && explanation.contains(QStringLiteral("read-only")),
                 qPrintable(explanation));
        QCOMPARE(fakeDesktop().dialogs[0].actionCaption, QStringLiteral("Quit Without Saving"));
        delete w;
    }
}

void TestStore::symlinkedStoreIsWrittenThrough()
{
    const QString target = QFileInfo(storePath()).absolutePath() + QStringLiteral("/elsewhere.txt");
    // init() clears only the store's own path, and QFile::rename refuses to overwrite, so a target
    // left by an earlier run would stop the case.
    QFile::remove(target);
    setStoreContent(SearchStringStore::format(fields({"linked"})));
    // The store is written at its usual path, moved aside, and a link to it put in its place, so
    // the window reaches the strings only through the link.
    QVERIFY(QFile::rename(storePath(), target));
    QVERIFY(QFile::link(target, storePath()));

    Window1* w = Window1::shared();
    QCOMPARE(fakeDesktop().errors, QStringList());
    QCOMPARE(w->strings[0]->text(), QStringLiteral("linked"));
    QTest::keyClicks(w->strings[1], QStringLiteral("typed"));
    QVERIFY(closeWindow(w));
    // Still a link: the save went to the file it points to. Putting a new file at the link's own
    // path would have cut the tie and left the target with the old strings.
    QVERIFY(QFileInfo(storePath()).isSymLink());
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), SearchStringStore::format(fields({"linked", "typed"})));
}

ORELODE_TEST_MAIN(TestStore)
#include "tst_store.moc"
