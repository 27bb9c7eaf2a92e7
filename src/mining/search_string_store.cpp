#include "mining/search_string_store.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace SearchStringStore {
namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw platform::PlatformError(
            QStringLiteral("Cannot create the settings folder \"%1\".").arg(shown(folder)));
    return folder + QStringLiteral("/orelode.plist");
}

QByteArray format(const QStringList& fields)
{
    QByteArray content;
    for (int k = 0; k < kLines; ++k) {
        QString field = k < fields.size() ? fields[k] : QString();
        for (QChar& c : field) {
            if (c == u'\n' || c == u'\r')
                c = u' ';
        }
        content += field.isEmpty() ? QByteArray(kPlaceholder) : field.toUtf8();
        content += '\n';
    }
    return content;
}

QStringList parse(QByteArrayView content)
{
    QStringList fields;
    qsizetype at = 0;
    for (int k = 0; k < kLines; ++k) {
        qsizetype end = at < content.size() ? content.indexOf('\n', at) : -1;
        if (end < 0)
            end = content.size();
        QByteArrayView line = content.sliced(at, end - at);
        if (line.endsWith('\r'))
            line.chop(1);
        fields << (line == kPlaceholder ? QString() : QString::fromUtf8(line));
        at = qMin(end + 1, content.size());
    }
    return fields;
}

QStringList read(const QString& path)
{
    if (QFileInfo(path).isDir())
        throw platform::PlatformError(
            QStringLiteral("Cannot read the search strings from \"%1\": it is a folder, not a file.").arg(shown(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(
            QStringLiteral("Cannot open \"%1\": %2.").arg(shown(path), file.errorString()));
    QByteArray head; // the first 28 lines; the rest is never read
    for (int k = 0; k < kLines && !file.atEnd(); ++k)
        head += file.readLine();
    if (file.error() != QFileDevice::NoError)
        throw platform::PlatformError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(shown(path), file.errorString()));
    return parse(head);
}

void writePlaceholders(const QString& path, const std::function<void()>& afterEachLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw platform::PlatformError(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shown(path), file.errorString()));
    for (int k = 0; k < kLines; ++k) {
        if (file.write(kPlaceholder) < 0 || !file.putChar('\n') || !file.flush())
            throw platform::PlatformError(
                QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path), file.errorString()));
        afterEachLine();
    }
}

void write(const QString& path, const QStringList& fields)
{
    // Written beside the old file and renamed over it once complete.
    QSaveFile file(path);
    const QByteArray content = format(fields);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::PlatformError(
            QStringLiteral("Cannot create \"%1\": %2.").arg(shown(path), file.errorString()));
    if (file.write(content) != content.size() || !file.commit())
        throw platform::PlatformError(
            QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path), file.errorString()));
}

} // namespace SearchStringStore
