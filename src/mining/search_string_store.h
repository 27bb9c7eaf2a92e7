#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// The twenty-eight search strings, kept from one run to the next in a plain
// text file of 28 lines: line k holds search field k exactly as typed, and an
// empty field is written as the placeholder line.
namespace SearchStringStore {

constexpr int kLines = 28;
inline constexpr char kPlaceholder[] = "@#@#@#@#@#";

// "orelode.plist" in the user's settings folder ($XDG_CONFIG_HOME, else
// ~/.config), creating the folder if it is missing. Throws
// platform::PlatformError when the folder cannot be had.
QString path();

// The file's content for these fields (missing ones count as empty). Every
// line ends in "\n". A field never holds a line break, but if one did it
// would become a space here rather than shift the fields after it.
QByteArray format(const QStringList& fields);

// The 28 fields from the file's content: the first 28 lines, ended by "\n"
// or "\r\n"; the placeholder and missing lines give empty fields; lines past
// the 28th are ignored.
QStringList parse(QByteArrayView content);

// Reads the file's first 28 lines. Throws platform::PlatformError, naming
// the file and the reason, when it cannot be opened or read.
QStringList read(const QString& path);

// Writes a file of 28 placeholder lines, calling `afterEachLine` after each.
// Throws platform::PlatformError when it cannot be written.
void writePlaceholders(const QString& path, const std::function<void()>& afterEachLine);

// Replaces the file with these fields, all at once: a failure leaves the old
// file as it was. Throws platform::PlatformError naming the file and reason.
void write(const QString& path, const QStringList& fields);

} // namespace SearchStringStore
