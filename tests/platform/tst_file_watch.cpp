#include "platform/file_watch.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace platform;

namespace {

// Long enough for the watch to have looked after the last notification.
constexpr int kQuiet = 5 * FileWatch::kSettleMilliseconds;

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | mode));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// What the main window's changed-file bar relies on; the window's own tests
// change files from other processes in every way a program does.
class TestFileWatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void identityTellsWhatChanged();
    void changeBeforeTheWatchStartsIsReported();
    void acceptWaitsForTheNextChange();
    void recheckReportsAgain();
    void stopEndsTheReports();
    void symbolicLinkIsFollowed();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

void TestFileWatch::init()
{
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(QStringLiteral("text.txt"));
    write(path, "some text\n");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

void TestFileWatch::identityTellsWhatChanged()
{
    const FileIdentity before = FileIdentity::of(path);
    QVERIFY(before.exists);
    QCOMPARE(before.size, 10);
    QCOMPARE(FileIdentity::of(path), before);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(FileIdentity::of(path), before); // permissions are not the text

    write(path, "more\n", QIODevice::Append);
    const FileIdentity appended = FileIdentity::of(path);
    QCOMPARE(appended.size, 15);
    QCOMPARE(appended.inode, before.inode);
    QVERIFY(appended != before);

    const QString other = dir->filePath(QStringLiteral("other.txt"));
    write(other, "same size\n");
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    QVERIFY(FileIdentity::of(path).inode != before.inode);

    QVERIFY(QFile::remove(path));
    QCOMPARE(FileIdentity::of(path), FileIdentity());
    QCOMPARE(FileIdentity::of(QString()), FileIdentity());
}

// The identity is taken before the file is read; what happens to the file
// from then on counts, even before the watch starts.
void TestFileWatch::changeBeforeTheWatchStartsIsReported()
{
    const FileIdentity loaded = FileIdentity::of(path);
    write(path, "more\n", QIODevice::Append);
    FileWatch watch;
    QSignalSpy changed(&watch, &FileWatch::changed);
    watch.watch(path, loaded);
    QTRY_COMPARE(changed.size(), 1);
    QTest::qWait(kQuiet);
    QCOMPARE(changed.size(), 1); // a state is reported once
}

void TestFileWatch::acceptWaitsForTheNextChange()
{
    FileWatch watch;
    QSignalSpy changed(&watch, &FileWatch::changed);
    watch.watch(path, FileIdentity::of(path));
    QTest::qWait(kQuiet);
    QCOMPARE(changed.size(), 0);
    write(path, "more\n", QIODevice::Append);
    QTRY_COMPARE(changed.size(), 1);
    watch.accept();
    watch.recheck();
    QTest::qWait(kQuiet);
    QCOMPARE(changed.size(), 1);
    write(path, "and more\n", QIODevice::Append);
    QTRY_COMPARE(changed.size(), 2);
}

void TestFileWatch::recheckReportsAgain()
{
    FileWatch watch;
    QSignalSpy changed(&watch, &FileWatch::changed);
    watch.watch(path, FileIdentity::of(path));
    write(path, "more\n", QIODevice::Append);
    QTRY_COMPARE(changed.size(), 1);
    watch.recheck();
    QTRY_COMPARE(changed.size(), 2);
}

void TestFileWatch::stopEndsTheReports()
{
    FileWatch watch;
    QSignalSpy changed(&watch, &FileWatch::changed);
    watch.watch(path, FileIdentity::of(path));
    QCOMPARE(watch.path(), path);
    watch.stop();
    QCOMPARE(watch.path(), QString());
    write(path, "more\n", QIODevice::Append);
    watch.recheck();
    watch.accept();
    QTest::qWait(kQuiet);
    QCOMPARE(changed.size(), 0);
}

// A path through a symbolic link is the file it points to: a change to
// that file, or the link pointed elsewhere, reports.
void TestFileWatch::symbolicLinkIsFollowed()
{
    const QString link = dir->filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(path, link));
    FileWatch watch;
    QSignalSpy changed(&watch, &FileWatch::changed);
    watch.watch(link, FileIdentity::of(link));
    QCOMPARE(FileIdentity::of(link), FileIdentity::of(path));
    write(path, "more\n", QIODevice::Append);
    QTRY_COMPARE(changed.size(), 1);
    watch.accept();
    const QString other = dir->filePath(QStringLiteral("other.txt"));
    write(other, "other text\n");
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(other, link));
    QTRY_COMPARE(changed.size(), 2);
}

QTEST_GUILESS_MAIN(TestFileWatch)
#include "tst_file_watch.moc"
