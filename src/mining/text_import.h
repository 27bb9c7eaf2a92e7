#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The text of a file read as a whole: UTF-8 (a leading byte-order mark is
// dropped), UTF-16 when it starts with a byte-order mark, and Latin-1 when it
// is not valid UTF-8, so that every byte of any file shows as a character and
// none is lost or replaced.
QString decodeTextFile(QByteArrayView bytes);

// The whole content of the file at `path`. Throws platform::PlatformError,
// naming the file and the reason, when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);

// The memory that the text of a file may take: a file is refused before it
// is read when its text would need more. Nothing stands for what the system
// has free at the time; tests give a fixed amount.
void setMemoryForText(std::optional<qint64> bytes);
