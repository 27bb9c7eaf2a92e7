/*
 * Reads and writes the file that holds the search strings, one field a line, a placeholder line
 * standing for an empty field. Reading opens and checks the file, takes only its first kLines
 * lines and parses them into text paired with the original bytes. Writing formats the fields
 * again, reusing those bytes where they are given, and can carry over whatever followed the fields
 * in the old file. Failures are thrown as orelode::Error with the path in the message.
 */
#include "core/search_string_store.h"

#include "core/error.h"
#include "core/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orelode {

namespace SearchStringStore {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

[[noreturn]] void cannotRead(const QString& path, const QString& reason)
{
    throw orelode::Error(
        QStringLiteral("Cannot read the search strings from \"%1\": %2.").arg(shownPath(path), reason));
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. ConvertInitialBom keeps a leading byte-order mark as a character, so the only one
    // dropped is the one parseLines takes off itself.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    // decode() does its work when its result is turned into a QString, so hasError() must be asked
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString path()
{
    // Asking for the path also creates the folder when it is not there yet.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw orelode::Error(
            QStringLiteral("Cannot create the settings folder \"%1\".").arg(shownPath(folder)));
    return folder + QStringLiteral("/orelode.plist");
}

QByteArray format(const QList<Line>& lines)
{
    QByteArray content;
    // Writes exactly kLines lines: missing fields become placeholders and surplus ones are left
    // out.
    for (int k = 0; k < kLines; ++k) {
        // Original bytes win over the text, so a line read and not changed goes back byte for
        // byte, with its "\r" or odd encoding. Whoever changes a line's text must therefore reset
        // its bytes, or the old content is written.
        if (k < lines.size() && lines[k].bytes && !lines[k].text.isEmpty()) {
            content += *lines[k].bytes;
        } else {
            QString field = k < lines.size() ? lines[k].text : QString();
            for (QChar& c : field) {
                // A line break inside a field would push all later fields down by one line.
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
        // Past the end of the content the remaining fields are empty, so the result holds kLines
        // entries even for an empty file.
        if (at >= content.size()) {
            lines.append({QString(), std::nullopt});
            continue;
        }
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        const QByteArrayView bytes = content.sliced(at, end - at);
        // `bytes` keeps the "\r" and the byte-order mark for writing back; `line` loses them and
        // gives the text.
        QByteArrayView line = bytes;
        if (line.endsWith('\r'))
            line.chop(1);
        if (k == 0 && line.startsWith(kByteOrderMark))
            line = line.sliced(3); // dropped as File > Open drops it
        QString text;
        // A line that is not valid UTF-8 is read as Latin-1, where each byte is one character and
        // none is lost: a lone byte E9 reads as U+00E9.
        if (line != kPlaceholder)
            text = strictUtf8(line).value_or(QString::fromLatin1(line.data(), line.size()));
        lines.append({text, bytes.toByteArray()});
        // For a last line without "\n" this lands one past the size, which the >= test above takes
        // as the end.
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

namespace {

// The file opened for reading, if it is a regular file that someone may
// read; none when there is no file and `missing` allows it.
enum class Missing { Fails, Allowed };
std::unique_ptr<QFile> openStore(const QString& path, Missing missing)
{
    // Opened without waiting: opening a named pipe waits for a writer.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since the calls that follow may overwrite errno.
        const int error = errno;
        if (error == ENOENT && missing == Missing::Allowed)
            return nullptr;
        // Some things that are not files, such as a socket, cannot be opened at all; naming the
        // kind tells more than the system's error.
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            cannotRead(path, notARegularFile(st.st_mode));
        cannotRead(path, systemError(error));
    }
    auto file = std::make_unique<QFile>();
    // Once this succeeds the QFile owns the descriptor and closes it when a check below throws;
    // until then it has to be closed by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cannotRead(path, file->errorString());
    }
    // The open descriptor is examined, not the path, so the file checked is the file read. A pipe
    // or a folder can be opened for reading and is turned away here.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        cannotRead(path, systemError(errno));
    if (!S_ISREG(st.st_mode))
        cannotRead(path, notARegularFile(st.st_mode));
    // Root may read any file; a file that lets no one read it is still
    // treated as unreadable, as it is for everyone else.
    if ((st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0)
        cannotRead(path, QStringLiteral("its permissions let no one read it"));
    return file;
}

// The next `kLines` lines of `file`, each with its "\n".
QByteArray readLines(QFile& file, const QString& path)
{
    QByteArray head;
    for (int k = 0; k < kLines && !file.atEnd(); ++k)
        head += file.readLine();
    // An empty line array does not tell a failed read from the end of the file, so the error is
    // asked for after the loop.
    if (file.error() != QFileDevice::NoError)
        cannotRead(path, file.errorString());
    return head;
}

// Hands on, piece by piece, what follows the file's 28th line, as it is.
void copyRest(const QString& path, const PutBytes& put)
{
    const std::unique_ptr<QFile> file = openStore(path, Missing::Allowed);
    if (!file)
        return;
    // Called only to move the read position past the fields; the lines themselves are dropped.
    readLines(*file, path);
    // Pieces of 65536 bytes, so that a long rest is never held in memory whole.
    QByteArray piece(qsizetype(1) << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file->read(piece.data(), piece.size());
        if (got < 0)
            cannotRead(path, file->errorString());
        if (got == 0)
            break;
        put(QByteArrayView(piece.constData(), qsizetype(got)));
    }
}

} // namespace

QByteArray readHead(const QString& path)
{
    // The first 28 lines; the rest is never read.
    return readLines(*openStore(path, Missing::Fails), path);
}

QStringList read(const QString& path)
{
    return parse(readHead(path));
}

void writePlaceholders(const QString& path, const std::function<void()>& afterEachLine)
{
    // Writes straight into the file, emptying an existing one first, so a failure midway leaves
    // the lines written so far. Unbuffered, each line has been passed to the system before
    // afterEachLine runs.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw orelode::Error(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shownPath(path), file.errorString()));
    const QByteArray line = QByteArray(kPlaceholder) + '\n';
    for (int k = 0; k < kLines; ++k) {
        if (file.write(line) != line.size())
            throw orelode::Error(
                QStringLiteral("Cannot write \"%1\": %2.").arg(shownPath(path), writeFailure(file)));
        afterEachLine();
    }
}

void write(const QString& path, const QList<Line>& lines, Rest rest)
{
    writeWholeFile(
        path,
        [&](const PutBytes& put) {
            put(format(lines));
            // Reads the old file at `path` while the new content is being put together, so the old
            // one must still be in place when this callback runs. The formatted fields end in
            // "\n", so the rest starts on a line of its own.
            if (rest == Rest::Keep)
                copyRest(path, put);
        },
        QStringLiteral("the search strings"));
}

void write(const QString& path, const QStringList& fields, Rest rest)
{
    QList<Line> lines;
    // Without original bytes, format encodes each field from its text.
    for (const QString& field : fields)
        lines.append({field, std::nullopt});
    write(path, lines, rest);
}

} // namespace SearchStringStore

} // namespace orelode
