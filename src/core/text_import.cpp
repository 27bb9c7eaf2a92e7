#include "core/text_import.h"

#include "core/error.h"
#include "core/text_utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orelode {

ByteOrderMark byteOrderMark(QByteArrayView start)
{
    if (start.startsWith("\xEF\xBB\xBF"))
        return {TextEncoding::Utf8, 3};
    if (start.startsWith("\xFF\xFE"))
        return {TextEncoding::Utf16LE, 2};
    if (start.startsWith("\xFE\xFF"))
        return {TextEncoding::Utf16BE, 2};
    return {TextEncoding::Utf8, 0};
}

TextEncoding textEncoding(QByteArrayView bytes)
{
    const ByteOrderMark mark = byteOrderMark(bytes);
    if (mark.encoding != TextEncoding::Utf8)
        return mark.encoding;
    const QByteArrayView rest = bytes.sliced(mark.size);
    return isValidUtf8(std::string_view(rest.data(), std::size_t(rest.size()))) ? TextEncoding::Utf8
                                                                                 : TextEncoding::Latin1;
}

Utf16Decoder::Utf16Decoder(TextEncoding encoding)
    : decoder_(encoding == TextEncoding::Utf16BE ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE)
{
}

QString Utf16Decoder::decode(QByteArrayView piece)
{
    odd_ ^= (piece.size() & 1) != 0;
    QString text = std::exchange(waiting_, QString()) + decoder_.decode(piece);
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        waiting_ = text.back();
        text.chop(1);
    }
    return text;
}

QString Utf16Decoder::finish()
{
    // The decoder holds the odd byte back for a next piece that never comes.
    return std::exchange(waiting_, QString()) + (odd_ ? QString(QChar::ReplacementCharacter) : QString());
}

QString decodeTextFile(QByteArrayView bytes)
{
    const TextEncoding encoding = textEncoding(bytes);
    const QByteArrayView rest = bytes.sliced(byteOrderMark(bytes).size);
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        Utf16Decoder decoder(encoding);
        QString text = decoder.decode(rest);
        return text + decoder.finish();
    }
    case TextEncoding::Utf8:
        return QString::fromUtf8(rest);
    case TextEncoding::Latin1:
        break;
    }
    return QString::fromLatin1(rest);
}

namespace {

std::optional<qint64> memoryForText;

// The memory the system could give now without swapping, as the kernel
// estimates it; without that estimate, the free pages.
qint64 systemMemoryAvailable()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        // readAll: the file says it is empty, so it is read to its end.
        for (const QByteArray& line : meminfo.readAll().split('\n')) {
            if (!line.startsWith("MemAvailable:"))
                continue;
            bool ok = false;
            const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
            if (ok)
                return kib * 1024;
        }
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
    return std::numeric_limits<qint64>::max();
}

// The text of a file may take up to twice its bytes (Latin-1 made UTF-8),
// and the text area counts the rows of each paragraph, up to four bytes for
// a paragraph of one byte: about four bytes of memory per byte of file at
// most.
constexpr qint64 kMemoryPerByte = 4;

// Refuses anything but an ordinary file, and one whose text would not fit in
// memory, before a byte of it is read.
void checkReadable(const QString& name, const struct stat& info)
{
    refuseUnlessOrdinaryFile(name, info.st_mode);
    refuseUnlessTextFits(name, info.st_size);
}

} // namespace

void refuseUnlessTextFits(const QString& name, qint64 size)
{
    const qint64 available = memoryForText.value_or(systemMemoryAvailable());
    if (size > available / kMemoryPerByte) {
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        const qint64 needed = size > most / kMemoryPerByte ? most : size * kMemoryPerByte;
        const QLocale locale;
        throw orelode::Error(
            QStringLiteral("Cannot open \"%1\": it is %2 long, and its text would need about %3 of memory, but only "
                           "%4 is free.")
                .arg(name, locale.formattedDataSize(size), locale.formattedDataSize(needed),
                     locale.formattedDataSize(available)));
    }
}

void refuseUnlessOrdinaryFile(const QString& name, unsigned mode)
{
    if (S_ISDIR(mode))
        throw orelode::Error(QStringLiteral("Cannot read \"%1\": it is a folder, not a file.").arg(name));
    if (!S_ISREG(mode)) {
        // A device can give bytes without end, and opening a named pipe
        // waits for a writer that may never come.
        const QString kind = S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
                             : S_ISFIFO(mode)               ? QStringLiteral("a named pipe")
                             : S_ISSOCK(mode)               ? QStringLiteral("a socket")
                                                            : QStringLiteral("something else");
        throw orelode::Error(
            QStringLiteral("Cannot open \"%1\": it is %2, not an ordinary file. Only ordinary files can be opened.")
                .arg(name, kind));
    }
}

QString cannotOpenMessage(const QString& name, int error)
{
    return QStringLiteral("Cannot open \"%1\": %2.").arg(name, qt_error_string(error));
}

void setMemoryForText(std::optional<qint64> bytes)
{
    memoryForText = bytes;
}

QByteArray readWholeFile(const QString& path)
{
    const QString name = QDir::toNativeSeparators(path);
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    if (::stat(local.constData(), &info) != 0)
        throw orelode::Error(cannotOpenMessage(name, errno));
    checkReadable(name, info);
    // Opened without waiting and looked at once more: the path may have been
    // replaced by a pipe or a device meanwhile.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw orelode::Error(cannotOpenMessage(name, errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw orelode::Error(QStringLiteral("Cannot open \"%1\": %2.").arg(name, file.errorString()));
    }
    if (::fstat(fd, &info) != 0)
        throw orelode::Error(cannotOpenMessage(name, errno));
    checkReadable(name, info);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw orelode::Error(QStringLiteral("Cannot read \"%1\": %2.").arg(name, file.errorString()));
    return bytes;
}

} // namespace orelode
