#include "core/file_write.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orelode {

namespace {

[[noreturn]] void cannotSave(const QString& path, const QString& what, const QString& reason)
{
    throw orelode::Error(QStringLiteral("Cannot save %1 in \"%2\": %3.").arg(what, shownPath(path), reason));
}

std::optional<QString> refusal(const struct stat& old)
{
    if (!S_ISREG(old.st_mode))
        return notARegularFile(old.st_mode);
    // Checked here rather than left to the system, which lets root write
    // any file: read-only means read-only for everyone.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QStringLiteral("the file is read-only");
    return std::nullopt;
}

} // namespace

std::optional<QString> whyNotReplaceable(const QString& path)
{
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) != 0)
        return std::nullopt;
    return refusal(old);
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString writeFailure(const QFileDevice& file)
{
    // A short write sets no error of its own.
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QStringLiteral("the disk is full or the file is too large");
}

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

QString systemError(int error)
{
    return qt_error_string(error);
}

void writeWholeFile(const QString& path, const QByteArray& content, const QString& what)
{
    writeWholeFile(path, [&](const PutBytes& put) { put(content); }, what);
}

void writeWholeFile(const QString& path, const std::function<void(const PutBytes& put)>& write, const QString& what)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    const bool replacing = ::stat(name.constData(), &old) == 0;
    if (replacing) {
        if (const std::optional<QString> reason = refusal(old))
            cannotSave(path, what, *reason);
    }
    // Written beside the old file and renamed over it once complete. The
    // write is unbuffered so that a short write (a full disk) shows here:
    // a buffered QSaveFile has been seen to commit a truncated file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw orelode::Error(QStringLiteral("Cannot create \"%1\": %2.").arg(shownPath(path), file.errorString()));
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
            cannotSave(path, what,
                       QStringLiteral("its owner and permissions cannot be kept (%1)").arg(systemError(error)));
        }
    }
    const auto failed = [&] {
        throw orelode::Error(QStringLiteral("Cannot write \"%1\": %2.").arg(shownPath(path), writeFailure(file)));
    };
    write([&](QByteArrayView bytes) {
        if (file.write(bytes.data(), bytes.size()) != bytes.size())
            failed();
    });
    if (!file.commit())
        failed();
}

} // namespace orelode
