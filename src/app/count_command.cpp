#include "app/count_command.h"

#include "core/count_many.h"
#include "core/display_string.h"
#include "core/error.h"
#include "core/occurrences.h"
#include "core/results_table.h"
#include "core/search_string_store.h"
#include "core/slots.h"
#include "core/string_list.h"
#include "core/text_import.h"
#include "core/text_load.h"
#include "core/text_utf8.h"
#include "platform/mapped_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SearchString {
    std::string bytes;
    bool slot = false; // a saved slot of the window, counted by the window's rule
};

struct FileResult {
    std::string name;  // the bytes given
    std::string shown; // displayName
    std::optional<std::vector<std::int64_t>> counts; // none: the file could not be read
};

// Files up to this size are mapped into memory and counted in one go; larger
// ones, and pipes, are read in pieces, so memory stays flat at a few MB
// whatever the size.
constexpr std::size_t kMapUpTo = std::size_t(1) << 30;
constexpr std::size_t kPiece = 4 * 1024 * 1024;

void complain(const QString& message)
{
    std::fprintf(stderr, "orelode count: %s\n", message.toLocal8Bit().constData());
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Arguments as the parser reads them: UTF-8, every byte that is not part of
// valid UTF-8 kept as a lone surrogate U+DC80..U+DCFF (which UTF-8 never
// yields), so that a file name or a string comes back as the bytes given.
QString argumentText(std::string_view bytes)
{
    QString text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n <= bytes.size() && orelode::isValidUtf8(bytes.substr(i, n))) {
            text += QString::fromUtf8(bytes.data() + i, qsizetype(n));
            i += n;
        } else {
            text += QChar(0xDC00 + c);
            ++i;
        }
    }
    return text;
}

std::string argumentBytes(QStringView text)
{
    std::string bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0xDC80 || c > 0xDCFF || (i > 0 && text[i - 1].isHighSurrogate()))
            continue;
        bytes += text.sliced(from, i - from).toUtf8().toStdString();
        bytes += static_cast<char>(c - 0xDC00);
        from = i + 1;
    }
    return bytes + text.sliced(from).toUtf8().toStdString();
}

std::vector<std::string> patternsOf(const std::vector<SearchString>& strings)
{
    std::vector<std::string> patterns;
    for (const SearchString& s : strings)
        patterns.emplace_back(s.slot ? orelode::slotPattern(s.bytes) : std::string_view(s.bytes));
    return patterns;
}

// Counts a file arriving in pieces in the text File > Open makes of it: its
// encoding as textEncoding tells it, and its line breaks as the window's
// TextConverter makes them (CRLF and a lone CR become "\n"). A UTF-16 file
// is converted as it comes; in UTF-8 and Latin-1 a line break is the same
// bytes either way, so the breaks are made in the bytes before the counter
// tells the two apart. Memory stays flat: a piece's text at a time.
class WindowTextCounter {
public:
    explicit WindowTextCounter(const std::vector<std::string>& patterns) : patterns_(patterns) {}

    void feed(std::string_view piece)
    {
        if (converter_) {
            take(piece);
            return;
        }
        start_.append(piece);
        if (start_.size() >= 3)
            begin();
    }

    std::vector<std::int64_t> finish()
    {
        if (!converter_)
            begin();
        const orelode::SharedBytes rest = converter_->finish();
        if (utf16_) {
            utf16_->feed(rest->bytes());
            return utf16_->counts();
        }
        text_->feed(rest->bytes());
        return text_->finish();
    }

private:
    void begin()
    {
        const orelode::ByteOrderMark mark =
            orelode::byteOrderMark(QByteArrayView(start_.data(), qsizetype(std::min<std::size_t>(start_.size(), 3))));
        const std::string_view start(start_);
        if (mark.encoding == orelode::TextEncoding::Utf8) {
            converter_.emplace(orelode::TextEncoding::Utf8, kPiece);
            text_.emplace(patterns_);
            text_->feed(start.substr(0, std::size_t(mark.size))); // the counter tells the mark itself
        } else {
            converter_.emplace(mark.encoding, kPiece);
            utf16_.emplace(patterns_);
        }
        take(start.substr(std::size_t(mark.size)));
        start_ = {};
    }

    void take(std::string_view bytes)
    {
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            converter_->feed(bytes.substr(at, kPiece));
            const std::string_view text = converter_->takeText();
            if (utf16_)
                utf16_->feed(text);
            else
                text_->feed(text);
        }
    }

    const std::vector<std::string>& patterns_;
    std::string start_; // the first bytes, until the byte-order mark can be told
    std::optional<orelode::TextConverter> converter_;
    std::optional<orelode::TextStreamCounter> text_; // UTF-8 or Latin-1, its breaks made
    std::optional<orelode::StreamCounter> utf16_;    // a UTF-16 file's text, converted
};

// Reads the descriptor to its end in pieces. `size`: a regular file's size
// when it was opened; a file that ends before it was cut short while read.
// Throws with the reason.
std::vector<std::int64_t> countStream(int fd, const std::vector<std::string>& patterns, bool rawBytes,
                                      std::optional<std::size_t> size = {})
{
    std::optional<orelode::StreamCounter> bytes;
    std::optional<WindowTextCounter> text;
    if (rawBytes)
        bytes.emplace(patterns);
    else
        text.emplace(patterns);
    std::string piece(kPiece, '\0');
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw orelode::Error(reason(errno));
        }
        if (n == 0)
            break;
        total += std::size_t(n);
        const std::string_view got(piece.data(), std::size_t(n));
        if (bytes)
            bytes->feed(got);
        else
            text->feed(got);
    }
    if (size && total < *size)
        throw orelode::Error(QStringLiteral("the file changed while it was read"));
    return bytes ? bytes->counts() : text->finish();
}

// A mapped file's bytes, as the window's loading takes a file.
class MappedBytes final : public orelode::ByteStore {
public:
    explicit MappedBytes(std::string_view bytes) : bytes_(bytes) {}
    std::string_view bytes() const override { return bytes_; }

private:
    std::string_view bytes_;
};

// A whole file in memory, counted in the text File > Open makes of it.
std::vector<std::int64_t> countText(std::string_view file, const std::vector<std::string>& patterns)
{
    if (std::memchr(file.data(), '\r', file.size())) {
        // Line breaks to make: the window's own loading converts the file
        // once, and the text is counted as the window counts it.
        orelode::TextLoadOptions options;
        options.threads = int(std::max(1u, std::thread::hardware_concurrency()));
        const std::optional<orelode::LoadedText> text =
            orelode::loadText(std::make_shared<MappedBytes>(file), options);
        return orelode::countMany(text->text->bytes(), patterns);
    }
    // No CR, so no line break to make: the file's bytes are the text when
    // they are UTF-8.
    const orelode::ByteOrderMark mark = orelode::byteOrderMark(QByteArrayView(file.data(), qsizetype(std::min<std::size_t>(file.size(), 3))));
    orelode::TextEncoding encoding = mark.encoding;
    if (encoding == orelode::TextEncoding::Utf8) {
        // Counted in place on every core, checked for UTF-8 in the same pass;
        // recounted as Latin-1 in the rare case it is not UTF-8.
        bool utf8 = false;
        std::vector<std::int64_t> counts = orelode::countMany(file.substr(std::size_t(mark.size)), patterns, 0, &utf8);
        if (utf8)
            return counts;
        encoding = orelode::TextEncoding::Latin1;
    }
    orelode::TextStreamCounter counter(patterns, encoding);
    for (std::size_t at = 0; at < file.size(); at += kPiece)
        counter.feed(file.substr(at, kPiece));
    return counter.finish();
}

std::vector<std::int64_t> countFile(const std::string& name, const std::vector<std::string>& patterns, bool rawBytes)
{
    if (name == "-")
        return countStream(STDIN_FILENO, patterns, rawBytes);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw orelode::Error(reason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw orelode::Error(reason(errno));
    if (S_ISDIR(st.st_mode))
        throw orelode::Error(reason(EISDIR));
    if (S_ISREG(st.st_mode) && st.st_size > 0 && std::size_t(st.st_size) <= kMapUpTo) {
        // Mapped, the file's cached pages are the only memory it takes.
        if (const auto mapped = platform::MappedFile::map(fd, std::size_t(st.st_size))) {
            mapped->adviseSequential();
            const std::string_view file = mapped->bytes();
            std::vector<std::int64_t> counts = rawBytes ? orelode::countMany(file, patterns) : countText(file, patterns);
            if (mapped->changed())
                throw orelode::Error(QStringLiteral("the file changed while it was read"));
            return counts;
        }
    }
    // Pipes, devices, files too large or unable to be mapped.
    return countStream(fd, patterns, rawBytes,
                       S_ISREG(st.st_mode) ? std::optional<std::size_t>(std::size_t(st.st_size)) : std::nullopt);
}

std::vector<SearchString> stringsFromFile(const std::string& path)
{
    const auto fail = [&](int error) {
        return orelode::Error(QStringLiteral("cannot read the strings from %1: %2")
                                           .arg(QString::fromStdString(orelode::displayString(path)), reason(error)));
    };
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fail(errno);
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd != STDIN_FILENO)
                ::close(fd);
        }
    } closer{fd};
    std::string list;
    if (!platform::readToEnd(fd, list))
        throw fail(errno);
    if (list.starts_with("\xEF\xBB\xBF"))
        list.erase(0, 3); // a byte-order mark, which editors may put first, is no part of the first string
    std::vector<SearchString> strings;
    for (std::string& s : orelode::parseStringList(list))
        strings.push_back({std::move(s)});
    return strings;
}

std::vector<SearchString> savedStrings()
{
    const QString path = orelode::SearchStringStore::path();
    if (!QFileInfo::exists(path))
        return {};
    std::vector<SearchString> strings;
    for (const QString& field : orelode::SearchStringStore::read(path)) {
        if (!field.isEmpty())
            strings.push_back({field.toStdString(), true});
    }
    return strings;
}

int writeError = 0; // the first error writing to standard output

void writeBytes(QByteArrayView bytes)
{
    if (std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size()) && !writeError)
        writeError = errno ? errno : EIO;
}

// Whether everything written reached standard output; says so when not.
bool outputWritten()
{
    if (std::fflush(stdout) != 0 && !writeError)
        writeError = errno ? errno : EIO;
    if (writeError)
        complain(QStringLiteral("Cannot write the results to standard output: %1.").arg(reason(writeError)));
    return !writeError;
}

void writeOut(const QString& text)
{
    writeBytes(text.toUtf8());
}

// A row a string, a column a file.
orelode::ResultsTable resultsTable(const std::vector<SearchString>& strings, const std::vector<FileResult>& files)
{
    orelode::ResultsTable table;
    table.stringHeading = "string";
    for (const FileResult& f : files)
        table.columns.push_back(f.name);
    for (std::size_t k = 0; k < strings.size(); ++k) {
        orelode::ResultsTable::Row row{strings[k].bytes, {}};
        for (const FileResult& f : files)
            row.counts.push_back(f.counts ? std::optional<std::int64_t>((*f.counts)[k]) : std::nullopt);
        table.rows.push_back(std::move(row));
    }
    return table;
}

// --- Positions ----------------------------------------------------------

// A file's text as --positions gives offsets in: the file's own bytes when
// they are UTF-8 without a CR (after a byte-order mark) or --bytes is given;
// else the text File > Open makes of them (UTF-16 or Latin-1 decoded, CRLF
// and lone CRs made "\n"), written as UTF-8 to a temporary file. Standard input and pipes are first copied to a temporary file, since
// each string is looked for in a pass of its own. Every pass reads a piece at
// a time, so memory stays flat whatever the size.
class PositionsText {
public:
    PositionsText(const std::string& name, bool rawBytes);
    ~PositionsText()
    {
        if (opened_ >= 0)
            ::close(opened_);
    }
    PositionsText(const PositionsText&) = delete;
    PositionsText& operator=(const PositionsText&) = delete;

    std::uint64_t size() const { return size_; }

    // Bytes [at, at + count) of the text into `out`. Throws when the file
    // has become shorter.
    void read(std::uint64_t at, std::size_t count, std::string& out) const
    {
        out.resize(count);
        readAt(fd_, start_ + at, out.data(), count);
    }

private:
    static void readAt(int fd, std::uint64_t at, char* out, std::size_t count)
    {
        while (count > 0) {
            const ssize_t n = ::pread(fd, out, count, off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw orelode::Error(reason(errno));
            if (n == 0)
                throw orelode::Error(QStringLiteral("the file changed while it was read"));
            out += n;
            at += std::uint64_t(n);
            count -= std::size_t(n);
        }
    }

    // Calls `piece` with bytes [from, to) of `fd`, a piece at a time.
    static void forEachPiece(int fd, std::uint64_t from, std::uint64_t to,
                             const std::function<void(std::string_view)>& piece)
    {
        std::string bytes;
        for (std::uint64_t at = from; at < to; at += kPiece) {
            bytes.resize(std::size_t(std::min<std::uint64_t>(kPiece, to - at)));
            readAt(fd, at, bytes.data(), bytes.size());
            piece(bytes);
        }
    }

    static std::unique_ptr<QTemporaryFile> temporaryFile()
    {
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open())
            throw orelode::Error(QStringLiteral("cannot make a temporary file: %1").arg(file->errorString()));
        return file;
    }

    static void append(QTemporaryFile& file, std::string_view bytes)
    {
        if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            throw orelode::Error(QStringLiteral("cannot write a temporary file: %1").arg(file.errorString()));
    }

    // Flushed, its descriptor ready for reading with pread.
    static std::uint64_t finished(QTemporaryFile& file)
    {
        if (!file.flush())
            throw orelode::Error(QStringLiteral("cannot write a temporary file: %1").arg(file.errorString()));
        return std::uint64_t(file.size());
    }

    int opened_ = -1; // a descriptor this object opened
    int fd_ = -1;     // the one the text is read from
    std::uint64_t start_ = 0;
    std::uint64_t size_ = 0;
    std::unique_ptr<QTemporaryFile> copy_;    // standard input or a pipe, as read
    std::unique_ptr<QTemporaryFile> decoded_; // the text as UTF-8
};

PositionsText::PositionsText(const std::string& name, bool rawBytes)
{
    int fd = STDIN_FILENO;
    if (name != "-") {
        fd = opened_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw orelode::Error(reason(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw orelode::Error(reason(errno));
    if (S_ISDIR(st.st_mode))
        throw orelode::Error(reason(EISDIR));
    std::uint64_t size = std::uint64_t(st.st_size);
    if (!S_ISREG(st.st_mode)) {
        copy_ = temporaryFile();
        std::string piece(kPiece, '\0');
        for (;;) {
            const ssize_t n = ::read(fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw orelode::Error(reason(errno));
            if (n == 0)
                break;
            append(*copy_, std::string_view(piece.data(), std::size_t(n)));
        }
        size = finished(*copy_);
        fd = copy_->handle();
    }
    fd_ = fd;
    size_ = size;
    if (rawBytes)
        return;

    // The encoding as File > Open tells it: a byte-order mark, else UTF-8
    // when all the rest is, else Latin-1. UTF-8 without a CR is the text as
    // it is; any other is converted as the window converts it.
    char start[3] = {};
    const std::size_t startSize = std::size_t(std::min<std::uint64_t>(size, 3));
    readAt(fd, 0, start, startSize);
    const orelode::ByteOrderMark mark = orelode::byteOrderMark(QByteArrayView(start, qsizetype(startSize)));
    const std::uint64_t from = std::uint64_t(mark.size);
    orelode::TextEncoding encoding = mark.encoding;
    if (encoding == orelode::TextEncoding::Utf8) {
        orelode::Utf8Scanner scanner;
        forEachPiece(fd, from, size, [&](std::string_view piece) { scanner.feed(piece); });
        const orelode::Utf8Scan scan = scanner.finish();
        if (scan.valid && !scan.carriageReturn) {
            start_ = from;
            size_ = size - from;
            return;
        }
        if (!scan.valid)
            encoding = orelode::TextEncoding::Latin1;
    }
    decoded_ = temporaryFile();
    orelode::TextConverter converter(encoding, kPiece);
    forEachPiece(fd, from, size, [&](std::string_view piece) {
        converter.feed(piece);
        append(*decoded_, converter.takeText());
    });
    append(*decoded_, converter.finish()->bytes());
    size_ = finished(*decoded_);
    fd_ = decoded_->handle();
}

// Calls `found` with the offset of every occurrence of `pattern` in `text`,
// in order, and with `context` the characters around it. The text is read
// a piece at a time; the pieces overlap by the pattern's length and the
// context's bytes, so that each occurrence is found in exactly one with all
// its context. Stops early, with false, when `found` returns false.
bool locateInText(const PositionsText& text, std::string_view pattern, std::optional<int> context,
                  const std::function<bool(std::uint64_t, std::string_view, std::string_view)>& found)
{
    const std::uint64_t n = text.size();
    const std::size_t m = pattern.size();
    if (m == 0 || m > n)
        return true;
    // A character takes four bytes at most; an occurrence that starts inside
    // one looks back three more for its start.
    const std::uint64_t margin = context ? 4 * std::uint64_t(*context) + 3 : 0;
    std::string piece;
    bool more = true;
    for (std::uint64_t acceptFrom = 0; more;) {
        const std::uint64_t start = acceptFrom - std::min(acceptFrom, margin);
        const std::uint64_t end = std::min(n, acceptFrom + kPiece + (m - 1) + margin);
        const bool last = end == n;
        const std::uint64_t acceptTo = last ? n : acceptFrom + kPiece;
        text.read(start, std::size_t(end - start), piece);
        const std::string_view view(piece);
        orelode::locateOccurrences(view, pattern, [&](std::span<const std::uint64_t> offsets) {
            for (const std::uint64_t at : offsets) {
                if (start + at < acceptFrom)
                    continue;
                if (start + at >= acceptTo)
                    return false;
                const orelode::OccurrenceContext around =
                    context ? orelode::occurrenceContext(view, at, m, std::size_t(*context)) : orelode::OccurrenceContext{};
                if (!found(start + at, around.before, around.after)) {
                    more = false;
                    return false;
                }
            }
            return true;
        });
        if (last)
            break;
        acceptFrom = acceptTo;
    }
    return more;
}

QByteArray number(std::uint64_t value)
{
    return QByteArray::number(qulonglong(value));
}

QByteArray utf8(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes);
}

// Rows gathered and written a few hundred kilobytes at a time.
class RowBuffer {
public:
    RowBuffer() { rows_.reserve(kFlushAt + 64 * 1024); }
    ~RowBuffer() { flush(); }
    QByteArray& rows() { return rows_; }
    void appendNumber(std::uint64_t value)
    {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        rows_.append(digits, end - digits);
    }
    // After each row: false once standard output failed.
    bool rowDone()
    {
        if (rows_.size() >= kFlushAt)
            flush();
        return !writeError;
    }
    void flush()
    {
        writeBytes(rows_);
        rows_.resize(0); // the capacity stays
    }

private:
    static constexpr qsizetype kFlushAt = 256 * 1024;
    QByteArray rows_;
};

// A row an occurrence, each file in turn and in it each string in turn:
// [file,] slot, string, offset[, before, after]. TSV (and the text format,
// which cannot align rows it does not hold) shows strings and names as the
// count table's TSV does; CSV holds their bytes.
bool writePositionRows(const std::vector<SearchString>& strings, const std::vector<std::string>& patterns,
                       const std::vector<std::string>& names, bool rawBytes, bool csv, std::optional<int> context)
{
    const bool fileColumn = names.size() > 1;
    const char separator = csv ? ',' : '\t';
    RowBuffer out;
    auto cell = [&](std::string_view bytes) {
        if (csv)
            orelode::appendCsvCell(out.rows(), QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        else
            out.rows() += orelode::tsvCell(bytes);
    };
    QByteArrayList heading;
    if (fileColumn)
        heading << "file";
    heading << "slot" << "string" << "offset";
    if (context)
        heading << "before" << "after";
    out.rows() += heading.join(separator) + '\n';

    bool failed = false;
    for (const std::string& name : names) {
        const QByteArray file = csv ? orelode::csvCell(QByteArrayView(name.data(), qsizetype(name.size())))
                                    : utf8(orelode::displayName(name));
        try {
            const PositionsText text(name, rawBytes);
            for (std::size_t k = 0; k < strings.size() && !writeError; ++k) {
                QByteArray lead = fileColumn ? file + separator : QByteArray();
                lead += number(k + 1) + separator;
                lead += csv ? orelode::csvCell(QByteArrayView(strings[k].bytes.data(), qsizetype(strings[k].bytes.size())))
                            : utf8(orelode::tsvCell(strings[k].bytes));
                lead += separator;
                locateInText(text, patterns[k], context, [&](std::uint64_t at, std::string_view before, std::string_view after) {
                    out.rows() += lead;
                    out.appendNumber(at);
                    if (context) {
                        out.rows() += separator;
                        cell(before);
                        out.rows() += separator;
                        cell(after);
                    }
                    out.rows() += '\n';
                    return out.rowDone();
                });
            }
        } catch (const orelode::Error& e) {
            out.flush(); // the rows found so far, then the reason
            complain(QStringLiteral("%1: %2").arg(QString::fromStdString(orelode::displayName(name)), e.message()));
            failed = true;
        }
    }
    return !failed;
}

// The count's JSON with each string's offsets in each file beside its
// counts, written as the occurrences are found: "offsets" holds an array a
// file (null for one that could not be read) of offsets, or with a context
// of {"offset", "before", "after"} objects.
bool writePositionsJson(const std::vector<SearchString>& strings, const std::vector<std::string>& patterns,
                        const std::vector<std::string>& names, bool rawBytes, std::optional<int> context)
{
    bool failed = false;
    std::vector<std::unique_ptr<PositionsText>> texts;
    for (const std::string& name : names) {
        try {
            texts.push_back(std::make_unique<PositionsText>(name, rawBytes));
        } catch (const orelode::Error& e) {
            complain(QStringLiteral("%1: %2").arg(QString::fromStdString(orelode::displayName(name)), e.message()));
            texts.push_back(nullptr);
            failed = true;
        }
    }
    auto json = [](std::string_view bytes) { return orelode::jsonString(QByteArrayView(bytes.data(), qsizetype(bytes.size()))); };

    writeBytes("{\n    \"files\": [");
    for (std::size_t f = 0; f < names.size(); ++f)
        writeBytes((f ? ", " : "") + json(names[f]));
    writeBytes("],\n    \"strings\": [");
    for (std::size_t k = 0; k < strings.size() && !writeError; ++k) {
        writeBytes(QByteArray(k ? "," : "") + "\n        {\n            \"string\": " + json(strings[k].bytes) +
                   ",\n            \"shown\": " + json(orelode::displayString(strings[k].bytes)) +
                   ",\n            \"offsets\": [");
        QByteArrayList counts;
        for (std::size_t f = 0; f < names.size(); ++f) {
            writeBytes(f ? ",\n                " : "\n                ");
            if (!texts[f]) {
                writeBytes("null");
                counts << "null";
                continue;
            }
            writeBytes("[");
            std::int64_t found = 0;
            try {
                RowBuffer out;
                locateInText(*texts[f], patterns[k], context, [&](std::uint64_t at, std::string_view before, std::string_view after) {
                    if (found++)
                        out.rows() += ", ";
                    if (context)
                        out.rows() += "{\"offset\": ";
                    out.appendNumber(at);
                    if (context)
                        out.rows() += ", \"before\": " + json(before) + ", \"after\": " + json(after) + "}";
                    return out.rowDone();
                });
                counts << QByteArray::number(qlonglong(found));
            } catch (const orelode::Error& e) {
                complain(QStringLiteral("%1: %2").arg(QString::fromStdString(orelode::displayName(names[f])), e.message()));
                counts << "null";
                texts[f].reset(); // null for the strings after this one
                failed = true;
            }
            writeBytes("]");
        }
        writeBytes("\n            ],\n            \"counts\": [" + counts.join(", ") + "]\n        }");
    }
    writeBytes("\n    ]\n}\n");
    return !failed;
}

} // namespace

int runCountCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Counts every search string in each FILE: overlapping occurrences included, byte by byte and "
        "case-sensitive, as Start Mining counts them. The strings are the saved search strings of the "
        "window, unless -s or --strings give others. \"-\" as FILE reads standard input. Each FILE is read "
        "as File > Open reads it: UTF-8 (a byte-order mark dropped), UTF-16 when it starts with a byte-order "
        "mark, and Latin-1 when it is not valid UTF-8, with its line breaks as the window makes them (CR LF and "
        "a lone CR become LF); the strings are counted in that text written as UTF-8, so the counts are the "
        "window's. --bytes counts in the files' bytes as they are, CRs included. The table is aligned text on "
        "a terminal and tab-separated otherwise. The text table shows every string in double quotes; TSV "
        "shows a string as it is unless it holds a tab, a line break, a quote, a backslash or a character "
        "that is not printable, and quotes only those, as it does file names. Quoted, they show escapes for "
        "control characters. CSV and JSON hold the strings themselves.\n\n"
        "--positions gives where each string occurs as well: the byte offset of every occurrence, from 0, in the "
        "text the strings are counted in, the window's text (a UTF-8 file's own bytes, after a byte-order mark, "
        "when it holds no CR; else the UTF-8 form of the text File > Open makes of it; with --bytes the file's "
        "bytes). TSV and CSV then hold a row an "
        "occurrence: slot (the string's number), string and offset, and with --context N the N characters "
        "before and after it (fewer at the text's edges); a first column names the file when there are "
        "several. The text format writes the same rows as TSV. JSON gives each string, beside its counts, its "
        "offsets in each file, or with --context an {offset, before, after} object each. The rows are written "
        "as they are found, so any number of them takes no more memory."));
    parser.addHelpOption();
    const QCommandLineOption stringOption({QStringLiteral("s"), QStringLiteral("string")},
                                          QStringLiteral("Count STRING (repeatable), as given."), QStringLiteral("STRING"));
    const QCommandLineOption stringsOption(QStringLiteral("strings"), QStringLiteral("Count the strings in FILE, one a line."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption bytesOption(QStringLiteral("bytes"),
                                         QStringLiteral("Count in each FILE's own bytes, without decoding them or "
                                                        "changing their line breaks."));
    const QCommandLineOption formatOption(QStringLiteral("format"), QStringLiteral("text, tsv, csv or json."),
                                          QStringLiteral("FORMAT"));
    const QCommandLineOption positionsOption(QStringLiteral("positions"),
                                             QStringLiteral("Give the byte offset of every occurrence as well."));
    const QCommandLineOption contextOption(QStringLiteral("context"),
                                           QStringLiteral("With --positions, the N characters (0 to 1000) before "
                                                          "and after each occurrence as well."),
                                           QStringLiteral("N"));
    parser.addOptions({stringOption, stringsOption, bytesOption, formatOption, positionsOption, contextOption});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Files to count in; - is standard input."),
                                 QStringLiteral("FILE..."));

    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        if (i != 1) // "count"
            arguments << argumentText(argv[i]);
    }
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        writeOut(parser.helpText().replace(QStringLiteral("[options]"), QStringLiteral("count [options]")));
        return outputWritten() ? 0 : 1;
    }
    const QString format = parser.isSet(formatOption) ? parser.value(formatOption)
                           : ::isatty(STDOUT_FILENO)   ? QStringLiteral("text")
                                                       : QStringLiteral("tsv");
    const std::map<QString, orelode::TableFormat> formats{{QStringLiteral("text"), orelode::TableFormat::Text},
                                                          {QStringLiteral("tsv"), orelode::TableFormat::Tsv},
                                                          {QStringLiteral("csv"), orelode::TableFormat::Csv},
                                                          {QStringLiteral("json"), orelode::TableFormat::Json}};
    if (!formats.contains(format)) {
        complain(QStringLiteral("unknown format \"%1\": use text, tsv, csv or json").arg(format));
        return 2;
    }
    std::optional<int> context;
    if (parser.isSet(contextOption)) {
        if (!parser.isSet(positionsOption)) {
            complain(QStringLiteral("--context goes with --positions: it gives the characters around each position"));
            return 2;
        }
        const QString given = parser.value(contextOption);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
        if (!digits.match(given).hasMatch() || given.toInt() > 1000) {
            complain(QStringLiteral("--context takes a whole number of characters from 0 to 1000, not \"%1\"").arg(given));
            return 2;
        }
        context = given.toInt();
    }
    const QStringList names = parser.positionalArguments();
    if (names.isEmpty()) {
        complain(QStringLiteral("no FILE given (use - for standard input); see orelode count --help"));
        return 2;
    }

    std::vector<SearchString> strings;
    try {
        if (parser.isSet(stringOption) || parser.isSet(stringsOption)) {
            for (const QString& s : parser.values(stringOption))
                strings.push_back({argumentBytes(s)});
            if (parser.isSet(stringsOption)) {
                for (SearchString& s : stringsFromFile(argumentBytes(parser.value(stringsOption))))
                    strings.push_back(std::move(s));
            }
        } else {
            strings = savedStrings();
        }
    } catch (const orelode::Error& e) {
        complain(e.message());
        return 2;
    }
    if (strings.empty()) {
        complain(QStringLiteral("no strings to count: give -s STRING or --strings FILE, or type search strings in "
                                "the window"));
        return 2;
    }

    const std::vector<std::string> patterns = patternsOf(strings);
    const bool rawBytes = parser.isSet(bytesOption);
    if (parser.isSet(positionsOption)) {
        std::vector<std::string> files;
        for (const QString& given : names)
            files.push_back(argumentBytes(given));
        const orelode::TableFormat as = formats.at(format);
        const bool written = as == orelode::TableFormat::Json
                                 ? writePositionsJson(strings, patterns, files, rawBytes, context)
                                 : writePositionRows(strings, patterns, files, rawBytes, as == orelode::TableFormat::Csv,
                                                     context);
        return outputWritten() && written ? 0 : 1;
    }
    std::vector<FileResult> files;
    bool failed = false;
    for (const QString& given : names) {
        const std::string name = argumentBytes(given);
        FileResult result{name, orelode::displayName(name), std::nullopt};
        try {
            result.counts = countFile(name, patterns, rawBytes);
        } catch (const orelode::Error& e) {
            complain(QStringLiteral("%1: %2").arg(QString::fromStdString(result.shown), e.message()));
            failed = true;
        }
        files.push_back(std::move(result));
    }
    writeBytes(orelode::formatResults(resultsTable(strings, files), formats.at(format)));
    return outputWritten() && !failed ? 0 : 1;
}
