#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace orelode {

// The encodings a file is read in. The rule is in textEncoding; File > Open
// and `orelode count` both follow it.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Latin1 };

struct ByteOrderMark {
    TextEncoding encoding; // Utf8 also for no mark: the rest decides between UTF-8 and Latin-1
    qsizetype size;        // bytes the mark takes; 0 for none
};

// The byte-order mark a file starts with. `start` holds the file's first
// three bytes, or the whole file when it is shorter.
ByteOrderMark byteOrderMark(QByteArrayView start);

// How a whole file is read: UTF-16 when it starts with UTF-16's byte-order
// mark, UTF-8 when the bytes after any mark are valid UTF-8, else Latin-1.
TextEncoding textEncoding(QByteArrayView bytes);

// UTF-16 text that arrives in pieces, the byte-order mark already taken off.
// Half a character at the end (an odd final byte) comes out as U+FFFD, so no
// byte goes unseen.
class Utf16Decoder {
public:
    explicit Utf16Decoder(TextEncoding encoding); // Utf16LE or Utf16BE
    // The text of the next piece. A high surrogate at its end waits for the
    // next piece, so that a pair split between two pieces stays one character.
    QString decode(QByteArrayView piece);
    // What is left once the last piece is in.
    QString finish();

private:
    QStringDecoder decoder_;
    QString waiting_;
    bool odd_ = false; // an odd number of bytes so far
};

// The text of a file read as a whole: UTF-8 (a leading byte-order mark is
// dropped), UTF-16 when it starts with a byte-order mark, and Latin-1 when it
// is not valid UTF-8, so that every byte of any file shows as a character and
// none is lost or replaced (an odd final byte of UTF-16 shows as U+FFFD).
QString decodeTextFile(QByteArrayView bytes);

// The whole content of the file at `path`. Throws orelode::Error,
// naming the file and the reason, when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);

// Throws orelode::Error, in readWholeFile's words, unless `mode` (a stat
// st_mode) is an ordinary file; `name` is the path as shown.
void refuseUnlessOrdinaryFile(const QString& name, unsigned mode);

// Throws orelode::Error, in readWholeFile's words, when the text of a file
// of `size` bytes would not fit in the memory there is (see
// setMemoryForText); `name` is the path as shown.
void refuseUnlessTextFits(const QString& name, qint64 size);

// readWholeFile's message for a file that cannot be opened: the path as
// shown and the system's error number.
QString cannotOpenMessage(const QString& name, int error);

// The memory that the text of a file may take: a file is refused before it
// is read when its text would need more. Nothing stands for what the system
// has free at the time; tests give a fixed amount.
void setMemoryForText(std::optional<qint64> bytes);

} // namespace orelode
