#pragma once

#include "core/slots.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orelode {

// The twenty-eight search strings, kept from one run to the next in a plain
// text file: line k of its first 28 lines holds search field k exactly as
// typed, and an empty field is written as the placeholder line. Lines after
// the 28th are the person's own: they are never read as fields, and saving
// leaves them as they are.
namespace SearchStringStore {

constexpr int kLines = kSlotCount; // a line a slot
inline constexpr char kPlaceholder[] = "@#@#@#@#@#";

// One of the file's lines: the field's text and, for a line that came from
// the file, its bytes as read (without the "\n"; a CR before it stays), so
// that a field nobody edited is written back byte for byte. An empty field
// is written as the placeholder whatever its bytes.
struct Line {
    QString text;
    std::optional<QByteArray> bytes;

    friend bool operator==(const Line&, const Line&) = default;
};

// "orelode.plist" in the user's settings folder ($XDG_CONFIG_HOME, else
// ~/.config), creating the folder if it is missing. Throws
// orelode::Error when the folder cannot be had.
QString path();

// The file's first 28 lines for these fields (missing ones count as empty).
// Every line ends in "\n". A field never holds a line break, but if one did it
// would become a space here rather than shift the fields after it.
QByteArray format(const QStringList& fields);
// The same, but a line with bytes is written as those bytes.
QByteArray format(const QList<Line>& lines);

// The 28 lines of the file's content: the first 28 lines, ended by "\n" or
// "\r\n"; the placeholder and missing lines give empty fields (a missing line
// has no bytes); lines past the 28th are ignored. A line that is not UTF-8
// is read as Latin-1, as File > Open reads a text, so every byte shows.
QList<Line> parseLines(QByteArrayView content);
// The 28 fields' texts.
QStringList parse(QByteArrayView content);

// The file's first 28 lines as they are, without reading further. Only a
// regular file (or a symbolic link to one) is read: a named pipe or a device
// could keep it waiting or never end. Throws orelode::Error, naming
// the file and the reason, when it cannot be opened or read, or is not a
// regular file, or its mode lets no one read it.
QByteArray readHead(const QString& path);
// The 28 fields of the file (see readHead).
QStringList read(const QString& path);

// Writes a file of 28 placeholder lines, calling `afterEachLine` after each.
// Throws orelode::Error when it cannot be written.
void writePlaceholders(const QString& path, const std::function<void()>& afterEachLine);

// Replaces the file with these lines, all at once: a failure leaves the old
// file as it was. With Rest::Keep, whatever follows the 28th line of the file
// as it is now follows them, byte for byte; Rest::Drop writes the 28 lines
// alone. The new file keeps the old one's mode and owner; a file whose mode
// lets no one write it, or that is not a regular file, is not replaced.
// Throws orelode::Error naming the file and reason (also when the old file's
// rest cannot be read).
enum class Rest { Keep, Drop };
void write(const QString& path, const QList<Line>& lines, Rest rest = Rest::Keep);
void write(const QString& path, const QStringList& fields, Rest rest = Rest::Keep);

} // namespace SearchStringStore

} // namespace orelode
