#include "core/search_string_store.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orelode {

namespace SearchStringStore {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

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

// What a file that is not a regular one is, for a message.
QString notARegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

[[noreturn]] void cannotRead(const QString& path, const QString& reason)
{
    throw orelode::Error(
        QStringLiteral("Cannot read the search strings from \"%1\": %2.").arg(shown(path), reason));
}

[[noreturn]] void cannotSave(const QString& path, const QString& reason)
{
    throw orelode::Error(
        QStringLiteral("Cannot save the search strings in \"%1\": %2.").arg(shown(path), reason));
}

QString systemError(int error)
{
    return qt_error_string(error);
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw orelode::Error(
            QStringLiteral("Cannot create the settings folder \"%1\".").arg(shown(folder)));
    return folder + QStringLiteral("/orelode.plist");
}

QByteArray format(const QList<Line>& lines)
{
    QByteArray content;
    for (int k = 0; k < kLines; ++k) {
        if (k < lines.size() && lines[k].bytes) {
            content += *lines[k].bytes;
        } else {
            QString field = k < lines.size() ? lines[k].text : QString();
            for (QChar& c : field) {
                if (c == u'\n' || c == u'\r')
                    c = u' ';
            }
            // The reader drops a byte-order mark at the start of the file;
            // a field 1 that starts with one keeps it behind a second.
            if (k == 0 && field.startsWith(QChar(0xFEFF)))
                content += kByteOrderMark;
            content += field.isEmpty() ? QByteArray(kPlaceholder) : field.toUtf8();
        }
        content += '\n';
    }
    return content;
}

QByteArray format(const QStringList& fields)
{
    QList<Line> lines;
    for (const QString& field : fields)
        lines.append({field, std::nullopt});
    return format(lines);
}

QList<Line> parseLines(QByteArrayView content)
{
    QList<Line> lines;
    qsizetype at = 0;
    for (int k = 0; k < kLines; ++k) {
        if (at >= content.size()) {
            lines.append({QString(), std::nullopt});
            continue;
        }
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        const QByteArrayView bytes = content.sliced(at, end - at);
        QByteArrayView line = bytes;
        if (line.endsWith('\r'))
            line.chop(1);
        if (k == 0 && line.startsWith(kByteOrderMark))
            line = line.sliced(3); // dropped as File > Open drops it
        QString text;
        if (line != kPlaceholder)
            text = strictUtf8(line).value_or(QString::fromLatin1(line.data(), line.size()));
        lines.append({text, bytes.toByteArray()});
        at = end + 1;
    }
    return lines;
}

QStringList parse(QByteArrayView content)
{
    QStringList fields;
    for (const Line& line : parseLines(content))
        fields << line.text;
    return fields;
}

QByteArray readHead(const QString& path)
{
    // Opened without waiting: opening a named pipe waits for a writer.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            cannotRead(path, notARegularFile(st.st_mode));
        cannotRead(path, systemError(error));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cannotRead(path, file.errorString());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        cannotRead(path, systemError(errno));
    if (!S_ISREG(st.st_mode))
        cannotRead(path, notARegularFile(st.st_mode));
    // Root may read any file; a file that lets no one read it is still
    // treated as unreadable, as it is for everyone else.
    if ((st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0)
        cannotRead(path, QStringLiteral("its permissions let no one read it"));
    QByteArray head; // the first 28 lines; the rest is never read
    for (int k = 0; k < kLines && !file.atEnd(); ++k)
        head += file.readLine();
    if (file.error() != QFileDevice::NoError)
        cannotRead(path, file.errorString());
    return head;
}

QStringList read(const QString& path)
{
    return parse(readHead(path));
}

void writePlaceholders(const QString& path, const std::function<void()>& afterEachLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw orelode::Error(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shown(path), file.errorString()));
    const QByteArray line = QByteArray(kPlaceholder) + '\n';
    for (int k = 0; k < kLines; ++k) {
        if (file.write(line) != line.size())
            throw orelode::Error(
                QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path), writeFailure(file)));
        afterEachLine();
    }
}

void write(const QString& path, const QList<Line>& lines)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    const bool replacing = ::stat(name.constData(), &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode))
            cannotSave(path, notARegularFile(old.st_mode));
        // Checked here rather than left to the system, which lets root write
        // any file: read-only means read-only for everyone.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            cannotSave(path, QStringLiteral("the file is read-only"));
    }
    // Written beside the old file and renamed over it once complete. The
    // write is unbuffered so that a short write (a full disk) shows here:
    // a buffered QSaveFile has been seen to commit a truncated file.
    QSaveFile file(path);
    const QByteArray content = format(lines);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw orelode::Error(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shown(path), file.errorString()));
    if (replacing) {
        // The new file is this process's, with a mode of its own choosing:
        // it takes the old one's owner and mode (the owner first, as a
        // change of owner clears the set-user and set-group bits).
        const int fd = int(file.handle());
        struct stat made {};
        const bool owned = ::fstat(fd, &made) == 0
                           && ((made.st_uid == old.st_uid && made.st_gid == old.st_gid)
                               || ::fchown(fd, old.st_uid, old.st_gid) == 0);
        if (!owned || ::fchmod(fd, old.st_mode & 07777) != 0) {
            const int error = errno;
            file.cancelWriting();
            cannotSave(path, QStringLiteral("its owner and permissions cannot be kept (%1)").arg(systemError(error)));
        }
    }
    if (file.write(content) != content.size() || !file.commit())
        throw orelode::Error(
            QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path), writeFailure(file)));
}

void write(const QString& path, const QStringList& fields)
{
    QList<Line> lines;
    for (const QString& field : fields)
        lines.append({field, std::nullopt});
    write(path, lines);
}

} // namespace SearchStringStore

} // namespace orelode
