/*
 * Runs each load on a thread of its own and brings what it finds back to the owner's thread as
 * queued calls, where the signals are emitted. The thread, the queued calls and the object share
 * one Run per load: current_ is the load that may still report, and running_ holds those whose
 * threads are still to be joined. A load posts progress and, for a large file, a first screen, and
 * last of all finished, which joins the thread and picks the closing signal. Cancelling only sets
 * a flag, so the queued calls look at it again on delivery.
 */
#include "platform/text_loading.h"

#include "core/error.h"
#include "core/text_read.h"
#include "platform/mapped_file.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <optional>

namespace platform {

// The atomics are used by both threads while the load runs. file and failure need no lock, because
// finished reads them after joining the thread.
struct TextLoading::Run {
    std::atomic<bool> cancel{false};
    std::atomic<bool> progressWaiting{false}; // a progress report is on its way to the owner's thread
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    // Written by the load's thread before it posts finished; read after.
    std::optional<LoadedFile> file;
    QString failure;
    std::thread thread;
};

TextLoading::TextLoading(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<platform::LoadedFile>();
}

TextLoading::~TextLoading()
{
    // All are flagged before the first join, so that the threads wind down together rather than
    // one after another. The joins cannot be left out: the threads use this object, and destroying
    // a joinable std::thread ends the program.
    for (const std::shared_ptr<Run>& run : running_)
        run->cancel = true;
    for (const std::shared_ptr<Run>& run : running_)
        run->thread.join();
}

void TextLoading::start(const QString& path, std::optional<orelode::WrapSettings> wrap)
{
    if (current_)
        current_->cancel = true;
    auto run = std::make_shared<Run>();
    current_ = run;
    running_.push_back(run);
    // The thread may end before this assignment does; finished still finds run->thread set, as its
    // call waits in the queue until start has returned.
    run->thread = std::thread([this, run, path, wrap] {
        // An exception that left the thread's function would end the program, so those caught
        // below become a failure text. bad_alloc is caught before std::exception, its base.
        try {
            const OpenFile file = OpenFile::open(path);
            const std::uint64_t size = file.size();
            orelode::refuseUnlessTextFits(QDir::toNativeSeparators(path), qint64(size));
            auto report = [this, run](std::uint64_t done, std::uint64_t total) {
                run->done = done;
                run->total = total;
                // The first report posts a call; those that come while it waits change just the
                // numbers. With reports of 4, 8 and 12 MB before delivery, one signal goes out,
                // with 12.
                if (run->progressWaiting.exchange(true))
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, run] {
                        // Cleared before the numbers are read: a report that comes in between
                        // posts again, where clearing afterwards could lose the last one.
                        run->progressWaiting = false;
                        if (run == current_ && !run->cancel)
                            emit progress(qint64(run->done.load()), qint64(run->total.load()));
                    },
                    Qt::QueuedConnection);
            };
            if (size >= kFirstScreenFrom) {
                std::string head(kFirstScreenBytes, '\0');
                head.resize(file.readAt(head.data(), 0, head.size()));
                reportFirstScreen(run, head, wrap);
            }
            std::optional<orelode::LineBreaker> breaker;
            if (wrap)
                breaker.emplace(*wrap->advances, wrap->width, wrap->tabDistance);
            orelode::TextReadOptions options;
            options.threads = std::clamp(QThread::idealThreadCount(), 1, 4);
            options.cancel = &run->cancel;
            options.progress = report;
            options.breaker = breaker ? &*breaker : nullptr;
            std::optional<orelode::ReadText> text;
            if (size > 0) {
                text = orelode::readText(size, [&file](char* into, std::uint64_t at, std::size_t length) {
                    return file.readAt(into, at, length);
                }, options);
            } else { // some files say they are empty and are not
                std::string bytes;
                if (!readToEnd(file.descriptor(), bytes)) {
                    // Kept at once, as building the message may change errno.
                    const int error = errno;
                    throw orelode::Error(QStringLiteral("Cannot read \"%1\": %2.")
                                             .arg(QDir::toNativeSeparators(path), qt_error_string(error)));
                }
                // The check before reading saw a size of 0, so the length really read is checked
                // here.
                orelode::refuseUnlessTextFits(QDir::toNativeSeparators(path), qint64(bytes.size()));
                text = orelode::indexText(orelode::shareBytes(std::move(bytes)), options);
            }
            if (text && !run->cancel) {
                LoadedFile loaded;
                loaded.text = std::move(text->text);
                loaded.index = std::move(text->index);
                if (wrap) {
                    loaded.rows = std::make_shared<orelode::WrapIndex>(text->rows);
                    auto found = std::make_shared<orelode::RowAnchors>();
                    found->add(0, std::move(text->anchors));
                    loaded.anchors = std::move(found);
                    loaded.wrap = *wrap;
                }
                run->file = std::move(loaded);
            }
        } catch (const orelode::Error& e) {
            run->failure = e.message();
        } catch (const std::bad_alloc&) {
            run->failure = QStringLiteral("Cannot read \"%1\": there is not enough memory for its text.")
                               .arg(QDir::toNativeSeparators(path));
        } catch (const std::exception& e) { // the system refused a thread, say
            run->failure = QStringLiteral("Cannot read \"%1\": %2.")
                               .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(e.what()));
        }
        QMetaObject::invokeMethod(this, [this, run] { finished(run); }, Qt::QueuedConnection);
    });
}

// The file's first paragraphs, loaded and counted as the whole file will be,
// so that they show at once. Not for UTF-16 (a byte 0x0A may be half of a
// character there); the whole file comes soon after anyway.
void TextLoading::reportFirstScreen(const std::shared_ptr<Run>& run, std::string_view bytes,
                                    const std::optional<orelode::WrapSettings>& wrap)
{
    const QByteArrayView start(bytes.data(), qsizetype(std::min<std::size_t>(bytes.size(), 3)));
    if (orelode::byteOrderMark(start).encoding != orelode::TextEncoding::Utf8)
        return;
    std::string_view head = bytes.substr(0, kFirstScreenBytes);
    // Where there is a line break, the head ends just after the last one, so that no paragraph is
    // counted from a part of it: "ab\ncd" has its break at 2 and keeps 3 bytes.
    const std::size_t lastBreak = head.rfind('\n');
    if (lastBreak != std::string_view::npos)
        head = head.substr(0, lastBreak + 1);
    else
        while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80)
            head.remove_suffix(1); // not into a character
    std::optional<orelode::LoadedText> text = orelode::loadText(orelode::shareBytes(std::string(head)));
    if (!text || run->cancel)
        return;
    LoadedFile screen;
    screen.text = std::move(*text);
    screen.index = std::make_shared<const orelode::LineIndex>(screen.text.text);
    if (wrap) {
        const orelode::LineBreaker breaker(*wrap->advances, wrap->width, wrap->tabDistance);
        std::vector<std::uint32_t> rows;
        breaker.countParagraphLines(screen.text.text->bytes(), rows);
        screen.rows = std::make_shared<orelode::WrapIndex>(rows);
        screen.wrap = *wrap;
    }
    // Posted from the same thread as finished and before it, so firstScreen is delivered ahead of
    // loaded.
    QMetaObject::invokeMethod(
        this,
        [this, run, screen] {
            if (run == current_ && !run->cancel)
                emit firstScreen(screen);
        },
        Qt::QueuedConnection);
}

void TextLoading::cancel()
{
    // current_ stays set, so isLoading is true until finished has joined the thread.
    if (current_)
        current_->cancel = true;
}

void TextLoading::stop()
{
    for (const std::shared_ptr<Run>& run : running_)
        run->cancel = true;
    for (const std::shared_ptr<Run>& run : running_)
        run->thread.join();
    running_.clear(); // what they posted finds them gone
    if (!current_)
        return;
    // Cleared before the signal, so that a slot sees no load running and may start another.
    current_.reset();
    emit cancelled();
}

void TextLoading::finished(const std::shared_ptr<Run>& run)
{
    const auto entry = std::find(running_.begin(), running_.end(), run);
    if (entry == running_.end())
        return; // stopped, its thread joined already
    run->thread.join(); // it has posted this as its last act
    running_.erase(entry);
    if (run != current_)
        return; // replaced by a newer load
    current_.reset();
    // cancel is looked at first: a request that came after the thread had stored its file still
    // ends in cancelled.
    if (run->cancel)
        emit cancelled();
    else if (run->file)
        emit loaded(*run->file);
    else
        emit failed(run->failure);
}

} // namespace platform

#include "moc_text_loading.cpp"
