#include "platform/file_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>

namespace platform {

FileIdentity FileIdentity::of(const QString& path)
{
    FileIdentity id;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id.exists = true;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    id.modifiedSeconds = std::int64_t(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    return id;
}

FileWatch::FileWatch(QObject* parent)
    : QObject(parent), watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this))
{
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMilliseconds);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatch::lookSoon);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatch::lookSoon);
    connect(settle_, &QTimer::timeout, this, &FileWatch::look);
}

void FileWatch::lookSoon()
{
    if (!settle_->isActive())
        burst_.start();
    else if (burst_.elapsed() >= kLongestWaitMilliseconds)
        return; // the look comes soon however busy the file is
    settle_->start();
}

void FileWatch::watch(const QString& path, const FileIdentity& loaded)
{
    stop();
    if (path.isEmpty())
        return;
    path_ = path;
    loaded_ = loaded;
    // The folder tells of a file renamed over the path, removed, or put
    // back; the file itself of what is written into it.
    const QString folder = QFileInfo(path).absolutePath();
    if (watcher_->addPath(folder))
        watchedFolder_ = folder;
    follow(FileIdentity::of(path_));
    lookSoon();
}

void FileWatch::stop()
{
    settle_->stop();
    if (!watchedFile_.isEmpty())
        watcher_->removePath(watchedFile_);
    if (!watchedFolder_.isEmpty())
        watcher_->removePath(watchedFolder_);
    watchedFile_.clear();
    watchedFolder_.clear();
    path_.clear();
    loaded_ = {};
    watchedFileIdentity_ = {};
    reported_.reset();
}

void FileWatch::accept()
{
    if (path_.isEmpty())
        return;
    loaded_ = FileIdentity::of(path_);
    reported_.reset();
}

void FileWatch::recheck()
{
    if (path_.isEmpty())
        return;
    reported_.reset();
    lookSoon();
}

void FileWatch::follow(const FileIdentity& now)
{
    const bool sameFile = now.exists && watchedFileIdentity_.exists && now.device == watchedFileIdentity_.device
                          && now.inode == watchedFileIdentity_.inode;
    // The watcher drops a file that was moved away or removed.
    if (!watchedFile_.isEmpty() && sameFile && watcher_->files().contains(watchedFile_))
        return;
    // The watcher's notifications are about the file it found when the path
    // was added: a new file under the path needs the path added again.
    if (!watchedFile_.isEmpty()) {
        watcher_->removePath(watchedFile_);
        watchedFile_.clear();
        watchedFileIdentity_ = {};
    }
    if (now.exists && watcher_->addPath(path_)) {
        watchedFile_ = path_;
        watchedFileIdentity_ = now;
    }
}

void FileWatch::look()
{
    if (path_.isEmpty())
        return;
    const FileIdentity now = FileIdentity::of(path_);
    follow(now);
    if (now == loaded_) {
        reported_.reset();
        return;
    }
    if (reported_ && *reported_ == now)
        return;
    reported_ = now;
    emit changed();
}

} // namespace platform

#include "moc_file_watch.cpp"
