/*
 * Reads a file's bytes and turns them into text. decodeTextFile has the encoding chosen from the
 * byte-order mark or, failing that, from a UTF-8 check, then skips the mark and decodes the rest.
 * Utf16Decoder also accepts a text in pieces and carries state from one to the next, so the pieces
 * must come in order, with finish last.
 */
#include "mining/text_import.h"

#include "mining/text_utf8.h"
#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <utility>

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

// A UTF-8 mark does not settle the matter, since the bytes after it are checked too: EF BB BF FF
// gives Latin-1.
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
    // Keeps the parity of all bytes so far: pieces of 3 and 5 bytes make 8, so none is left over.
    odd_ ^= (piece.size() & 1) != 0;
    QString text = std::exchange(waiting_, QString()) + decoder_.decode(piece);
    // A pair may be split between two pieces. Its first half waits for the next call, so that no
    // returned text ends in half a character.
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        waiting_ = text.back();
        text.chop(1);
    }
    return text;
}

// Empties `waiting_` but leaves `odd_` set, so one decoder serves one text.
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
        // A statement of its own, because finish must run after decode and the operands of + have
        // no fixed order.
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

QByteArray readWholeFile(const QString& path)
{
    const QString name = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir())
        throw platform::PlatformError(QStringLiteral("Cannot read \"%1\": it is a folder, not a file.").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(QStringLiteral("Cannot open \"%1\": %2.").arg(name, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the bytes alone do not show a failure.
    if (file.error() != QFileDevice::NoError)
        throw platform::PlatformError(QStringLiteral("Cannot read \"%1\": %2.").arg(name, file.errorString()));
    return bytes;
}
