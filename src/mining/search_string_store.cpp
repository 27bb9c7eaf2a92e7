/*
 * Turns a fixed number of strings into a text file of one string per line, and back. write takes
 * its bytes from format, and read hands the start of the file to parse, so those two must agree on
 * line ends and the placeholder. writePlaceholders builds the same kind of line by itself. No
 * state is kept between calls, and file system failures leave as PlatformError.
 */
#include "mining/search_string_store.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace SearchStringStore {
namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why a write failed: a short write sets no error of its own.
QString writeFailure(const QFileDevice& file)
{
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QStringLiteral("the disk is full or the file is too large");
}

} // namespace

QString path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The location is empty when the system can name none. mkpath also succeeds when the folder is
    // already there.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw platform::PlatformError(
            QStringLiteral("Cannot create the settings folder \"%1\".").arg(shown(folder)));
    return folder + QStringLiteral("/orelode.plist");
}

QByteArray format(const QStringList& fields)
{
    QByteArray content;
    for (int k = 0; k < kLines; ++k) {
        QString field = k < fields.size() ? fields[k] : QString();
        for (QChar& c : field) {
            if (c == u'\n' || c == u'\r')
                c = u' ';
        }
        // Only a field of length zero becomes the placeholder; one made of blanks is written as it
        // is.
        content += field.isEmpty() ? QByteArray(kPlaceholder) : field.toUtf8();
        content += '\n';
    }
    return content;
}

// Walks the content with `at` as the start of the next line. For "a\nb" the lines are 0..1 and
// 2..3; then `at` stays at 3, and the other 26 fields come out empty.
QStringList parse(QByteArrayView content)
{
    QStringList fields;
    qsizetype at = 0;
    for (int k = 0; k < kLines; ++k) {
        qsizetype end = at < content.size() ? content.indexOf('\n', at) : -1;
        if (end < 0)
            end = content.size();
        QByteArrayView line = content.sliced(at, end - at);
        // Removed before the comparison below, so that a placeholder line ended by "\r\n" is still
        // recognised.
        if (line.endsWith('\r'))
            line.chop(1);
        fields << (line == kPlaceholder ? QString() : QString::fromUtf8(line));
        // A last line without "\n" would put `at` one past the end, where sliced may not start.
        at = qMin(end + 1, content.size());
    }
    return fields;
}

QStringList read(const QString& path)
{
    if (QFileInfo(path).isDir())
        throw platform::PlatformError(
            QStringLiteral("Cannot read the search strings from \"%1\": it is a folder, not a file.").arg(shown(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(
            QStringLiteral("Cannot open \"%1\": %2.").arg(shown(path), file.errorString()));
    QByteArray head; // the first 28 lines; the rest is never read
    // readLine keeps the "\n", which parse needs to tell the lines apart.
    for (int k = 0; k < kLines && !file.atEnd(); ++k)
        head += file.readLine();
    // readLine returns nothing on an error just as at the end, so only this check tells a failed
    // read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw platform::PlatformError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(shown(path), file.errorString()));
    return parse(head);
}

// Works on the file in place, unlike write: the old content goes when the file is opened, and a
// failure leaves the lines written so far. `afterEachLine` must hold a function, as calling an
// empty one throws.
void writePlaceholders(const QString& path, const std::function<void()>& afterEachLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw platform::PlatformError(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shown(path), file.errorString()));
    const QByteArray line = QByteArray(kPlaceholder) + '\n';
    for (int k = 0; k < kLines; ++k) {
        if (file.write(line) != line.size())
            throw platform::PlatformError(
                QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path), writeFailure(file)));
        afterEachLine();
    }
}

void write(const QString& path, const QStringList& fields)
{
    // Written beside the old file and renamed over it once complete. The
    // write is unbuffered so that a short write (a full disk) shows here:
    // a buffered QSaveFile has been seen to commit a truncated file.
    QSaveFile file(path);
    const QByteArray content = format(fields);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw platform::PlatformError(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shown(path), file.errorString()));
    // commit is reached only after a full write. Without it, QSaveFile drops its temporary file
    // and the old one stays.
    if (file.write(content) != content.size() || !file.commit())
        throw platform::PlatformError(
            QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path), writeFailure(file)));
}

} // namespace SearchStringStore
