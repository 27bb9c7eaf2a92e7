#pragma once

#include "core/line_breaker.h"
#include "core/line_index.h"
#include "core/row_anchors.h"
#include "core/text_load.h"
#include "core/wrap_index.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

// A file's text as its loading thread leaves it: decoded, its line breaks
// indexed and, when asked, the rows of every paragraph counted.
struct LoadedFile {
    orelode::LoadedText text;
    std::shared_ptr<const orelode::LineIndex> index;
    // The rows of every paragraph at `wrap`; none when no wrap was given.
    // The text area that shows the file takes them over when nothing else
    // holds them (copying those of a large file would stop the window).
    std::shared_ptr<orelode::WrapIndex> rows;
    // With the rows: where the lines of each long paragraph can be laid out
    // from, so that none has to be broken whole to show a part of it.
    std::shared_ptr<const orelode::RowAnchors> anchors;
    orelode::WrapSettings wrap;
};

// Loads a file's text (orelode::readText) on threads of its own, so that the
// window goes on answering while a large file is read, and reports on the
// thread that owns it, through queued signals. The text is read into memory
// of its own: whatever another program does to the file afterwards, the
// loaded text stays as it was read.
class TextLoading : public QObject {
    Q_OBJECT
public:
    explicit TextLoading(QObject* parent = nullptr);
    // Stops a load still running and waits for its thread, which looks at
    // the request to stop every piece of a few MB.
    ~TextLoading() override;

    // Starts loading the file at `path`; with `wrap`, the rows are counted
    // too. A load still running is dropped without a word: only the newest
    // load reports. A file whose text would not fit in memory fails.
    void start(const QString& path, std::optional<orelode::WrapSettings> wrap = std::nullopt);

    // Files of at least this size report their first screen first.
    static constexpr std::uint64_t kFirstScreenFrom = std::uint64_t(4) << 20;
    static constexpr std::size_t kFirstScreenBytes = std::size_t(256) << 10;
    // Asks the load to stop; cancelled() follows once its thread has
    // stopped, unless another load has started meanwhile. Nothing else
    // comes from the load after this call.
    void cancel();
    // Cancels every load and waits for their threads, which look at the
    // request every piece of a few MB; cancelled() comes before it returns
    // when a load was running. For quitting, when the file is not wanted.
    void stop();
    bool isLoading() const { return current_ != nullptr; }

signals:
    // Work done so far, in bytes, of a total that may grow once (see
    // orelode::TextLoadOptions::progress). Reports that come quicker than
    // they are taken are merged into the latest.
    void progress(qint64 done, qint64 total);
    // The first screen of a large file, soon after start: its first
    // paragraphs (some hundred KB), decoded and counted as the whole file
    // will be unless a later byte turns out not to be UTF-8 (then the whole
    // file reads as Latin-1, and `loaded` says so in its encoding).
    void firstScreen(const platform::LoadedFile& head);
    void loaded(const platform::LoadedFile& file);
    // The file cannot be read: what failed, on which path, and why.
    void failed(const QString& message);
    void cancelled();

private:
    struct Run;
    void finished(const std::shared_ptr<Run>& run);
    void reportFirstScreen(const std::shared_ptr<Run>& run, std::string_view bytes,
                           const std::optional<orelode::WrapSettings>& wrap);

    std::shared_ptr<Run> current_;
    std::vector<std::shared_ptr<Run>> running_; // every load whose thread has not been joined
};

} // namespace platform

Q_DECLARE_METATYPE(platform::LoadedFile)
