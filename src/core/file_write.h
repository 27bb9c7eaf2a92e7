#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class QFileDevice;

namespace orelode {

// Writes `content` to the file at `path` whole or not at all: into a new
// file beside it, renamed over the old one once complete. An existing file
// must be a regular file that someone may write; the new one keeps its owner
// and permissions. Throws orelode::Error when the file cannot be written;
// the message names `what` was being saved ("Cannot save the results in
// ...: the file is read-only.") and the old file is left as it was.
void writeWholeFile(const QString& path, const QByteArray& content, const QString& what);

// The same for content too large to hold at once: `write` hands it on to
// `put` piece by piece, in order. Whatever `write` throws leaves the old
// file as it was, and so does a failed put.
using PutBytes = std::function<void(QByteArrayView bytes)>;
void writeWholeFile(const QString& path, const std::function<void(const PutBytes& put)>& write, const QString& what);

// Why writeWholeFile would not replace the file at `path` (it is not a
// regular file, or it is read-only); none when it would, or there is none.
std::optional<QString> whyNotReplaceable(const QString& path);

// Pieces of the messages about files.
QString shownPath(const QString& path);     // the path as the system writes it
QString writeFailure(const QFileDevice& file); // why a write failed, a short one too
QString notARegularFile(mode_t mode);       // what a file that is not a regular one is
QString systemError(int error);             // the text of an errno value

} // namespace orelode
