#include "app/count_command.h"

#include "core/count_many.h"
#include "core/display_string.h"
#include "core/error.h"
#include "core/results_table.h"
#include "core/search_string_store.h"
#include "core/slots.h"
#include "core/string_list.h"
#include "core/text_import.h"
#include "core/text_utf8.h"
#include "platform/mapped_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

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

// Reads the descriptor to its end in pieces. `size`: a regular file's size
// when it was opened; a file that ends before it was cut short while read.
// Throws with the reason.
std::vector<std::int64_t> countStream(int fd, const std::vector<std::string>& patterns, bool rawBytes,
                                      std::optional<std::size_t> size = {})
{
    std::optional<orelode::StreamCounter> bytes;
    std::optional<orelode::TextStreamCounter> text;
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

// A whole file in memory, counted as File > Open reads it (textEncoding).
std::vector<std::int64_t> countText(std::string_view file, const std::vector<std::string>& patterns)
{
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
        "mark, and Latin-1 when it is not valid UTF-8; the strings are counted in that text written as UTF-8, "
        "so the counts are the window's. --bytes counts in the files' bytes as they are. The table is "
        "aligned text on a terminal and tab-separated otherwise; strings and file names are shown with "
        "escapes for control characters. CSV and JSON hold the strings themselves."));
    parser.addHelpOption();
    const QCommandLineOption stringOption({QStringLiteral("s"), QStringLiteral("string")},
                                          QStringLiteral("Count STRING (repeatable), as given."), QStringLiteral("STRING"));
    const QCommandLineOption stringsOption(QStringLiteral("strings"), QStringLiteral("Count the strings in FILE, one a line."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption bytesOption(QStringLiteral("bytes"),
                                         QStringLiteral("Count in each FILE's own bytes, without decoding them."));
    const QCommandLineOption formatOption(QStringLiteral("format"), QStringLiteral("text, tsv, csv or json."),
                                          QStringLiteral("FORMAT"));
    parser.addOptions({stringOption, stringsOption, bytesOption, formatOption});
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
