#include "platform/text_loading.h"

#include "core/error.h"
#include "platform/mapped_file.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>

namespace platform {

struct TextLoading::Run {
    std::atomic<bool> cancel{false};
    std::atomic<bool> progressWaiting{false}; // a progress report is on its way to the owner's thread
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    // Written by the load's thread before it posts finished; read after.
    std::optional<orelode::LoadedText> text;
    QString failure;
    std::thread thread;
};

TextLoading::TextLoading(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<orelode::LoadedText>();
}

TextLoading::~TextLoading()
{
    for (const std::shared_ptr<Run>& run : running_)
        run->cancel = true;
    for (const std::shared_ptr<Run>& run : running_)
        run->thread.join();
}

void TextLoading::start(const QString& path)
{
    if (current_)
        current_->cancel = true;
    auto run = std::make_shared<Run>();
    current_ = run;
    running_.push_back(run);
    run->thread = std::thread([this, run, path] {
        try {
            const std::shared_ptr<const MappedFile> file = MappedFile::open(path);
            file->adviseSequential();
            orelode::TextLoadOptions options;
            options.threads = std::clamp(QThread::idealThreadCount(), 1, 4);
            options.cancel = &run->cancel;
            options.progress = [this, run](std::uint64_t done, std::uint64_t total) {
                run->done = done;
                run->total = total;
                if (run->progressWaiting.exchange(true))
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, run] {
                        run->progressWaiting = false;
                        if (run == current_ && !run->cancel)
                            emit progress(qint64(run->done.load()), qint64(run->total.load()));
                    },
                    Qt::QueuedConnection);
            };
            run->text = orelode::loadText(file, options);
            file->adviseNormal();
            if (run->text && file->changed()) {
                run->text.reset();
                run->failure = QStringLiteral("Cannot read \"%1\": the file changed while it was read.")
                                   .arg(QDir::toNativeSeparators(path));
            }
        } catch (const orelode::Error& e) {
            run->failure = e.message();
        } catch (const std::bad_alloc&) {
            run->failure = QStringLiteral("Cannot read \"%1\": there is not enough memory for its text.")
                               .arg(QDir::toNativeSeparators(path));
        }
        QMetaObject::invokeMethod(this, [this, run] { finished(run); }, Qt::QueuedConnection);
    });
}

void TextLoading::cancel()
{
    if (current_)
        current_->cancel = true;
}

void TextLoading::finished(const std::shared_ptr<Run>& run)
{
    run->thread.join(); // it has posted this as its last act
    running_.erase(std::find(running_.begin(), running_.end(), run));
    if (run != current_)
        return; // replaced by a newer load
    current_.reset();
    if (run->cancel)
        emit cancelled();
    else if (run->text)
        emit loaded(*run->text);
    else
        emit failed(run->failure);
}

} // namespace platform
