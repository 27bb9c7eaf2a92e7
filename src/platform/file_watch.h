#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace platform {

// Which file a path names and what it holds as far as the system tells
// without reading it: its size and when it was last written. Another program
// that rewrites, cuts, extends, replaces (a new file renamed over it, as
// editors save) or removes the file changes it; one that reads the file, or
// changes its permissions or owner, does not.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    // The file at `path` now, through a symbolic link; a path that names
    // nothing (or nothing that may be looked at) gives one that does not
    // exist.
    static FileIdentity of(const QString& path);
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Tells when another program changed the file a text was loaded from, as an
// editor tells of the file it shows. It watches the file and its folder
// (inotify, through QFileSystemWatcher) and, once the notifications of a
// burst have stopped coming for a moment, compares the file with the one
// loaded: a notification that leaves it as it was reports nothing. A file
// replaced by a new one is watched on in the new one; a removed file is
// watched for when it comes back.
class FileWatch : public QObject {
    Q_OBJECT
public:
    // How long the notifications of a burst (a save, a copy) must have
    // stopped before the file is looked at.
    static constexpr int kSettleMilliseconds = 100;
    // A file written to without such a pause (a log) is looked at after this
    // long all the same.
    static constexpr int kLongestWaitMilliseconds = 1000;

    explicit FileWatch(QObject* parent = nullptr);

    // Watches the file at `path`, the text being the one `loaded` was: taken
    // before the file was read, so that a change while it was read is not
    // missed. Whatever was watched before is dropped. A file that differs
    // already reports soon after.
    void watch(const QString& path, const FileIdentity& loaded);
    // Watches nothing.
    void stop();
    // The path watched, as given; empty when nothing is.
    QString path() const { return path_; }

    // The file as it is now is taken as the one loaded (the person keeps the
    // text they have): only a later change reports again.
    void accept();
    // Looks at the file again soon, and reports it when it differs from the
    // one loaded, even when that was reported before.
    void recheck();

signals:
    // The file at the path is not the one loaded any more. Reported once for
    // each state the file is found in: a file that changes again reports
    // again.
    void changed();

private:
    // Looks at the file once notifications have paused (see
    // kSettleMilliseconds and kLongestWaitMilliseconds).
    void lookSoon();
    void look();
    // Keeps the watch on the file the path names now.
    void follow(const FileIdentity& now);

    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
    QElapsedTimer burst_; // since the first notification not looked into yet
    QString path_;
    QString watchedFile_;   // the path as the watcher holds it, when it watches the file
    QString watchedFolder_; // the path of its folder, likewise
    FileIdentity loaded_;
    FileIdentity watchedFileIdentity_; // the file the watcher's notifications are about
    std::optional<FileIdentity> reported_;
};

} // namespace platform
