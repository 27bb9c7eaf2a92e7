#include "app/count_command.h"

#include "mining/count_many.h"
#include "mining/display_string.h"
#include "mining/search_string_store.h"
#include "mining/string_list.h"
#include "platform/platform_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SearchString {
    std::string bytes;
    bool countsZero = false; // a saved slot of exactly one space, as in the window
};

struct FileResult {
    QString name;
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

std::vector<std::string> patternsOf(const std::vector<SearchString>& strings)
{
    std::vector<std::string> patterns;
    for (const SearchString& s : strings)
        patterns.push_back(s.countsZero ? std::string() : s.bytes); // an empty pattern counts 0
    return patterns;
}

// Reads the descriptor to its end in pieces. Throws with the reason.
std::vector<std::int64_t> countStream(int fd, const std::vector<std::string>& patterns)
{
    StreamCounter counter(patterns);
    std::string piece(kPiece, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw platform::PlatformError(reason(errno));
        }
        if (n == 0)
            break;
        counter.feed(std::string_view(piece.data(), std::size_t(n)));
    }
    return counter.counts();
}

// A mapped file that shrinks while it is read (another program truncates it)
// makes the pages past its new end raise SIGBUS. The handler puts a page of
// zeros in place of the missing one, notes it, and lets the count finish;
// the file is then reported as changed instead of the process dying.
std::atomic<char*> mappedBegin{nullptr};
std::atomic<char*> mappedEnd{nullptr};
volatile std::sig_atomic_t mappedFileShrank = 0;

void onBusError(int signal, siginfo_t* info, void*)
{
    char* const at = static_cast<char*>(info->si_addr);
    if (at < mappedBegin.load() || at >= mappedEnd.load()) {
        std::signal(signal, SIG_DFL); // not ours: die as the signal means
        std::raise(signal);
        return;
    }
    const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        ::_exit(3);
    mappedFileShrank = 1;
}

void catchBusErrors()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

std::vector<std::int64_t> countFile(const QString& name, const std::vector<std::string>& patterns)
{
    if (name == QLatin1String("-"))
        return countStream(STDIN_FILENO, patterns);
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw platform::PlatformError(reason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw platform::PlatformError(reason(errno));
    if (S_ISDIR(st.st_mode))
        throw platform::PlatformError(reason(EISDIR));
    if (S_ISREG(st.st_mode) && st.st_size > 0 && std::size_t(st.st_size) <= kMapUpTo) {
        // Mapped, the file's cached pages are the only memory it takes.
        const auto size = std::size_t(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL); // advice values, not flags: one call each
            ::madvise(map, size, MADV_WILLNEED);
            mappedFileShrank = 0;
            mappedBegin = static_cast<char*>(map);
            mappedEnd = static_cast<char*>(map) + size;
            std::vector<std::int64_t> counts = countMany(std::string_view(static_cast<const char*>(map), size), patterns);
            mappedBegin = nullptr;
            mappedEnd = nullptr;
            ::munmap(map, size);
            if (mappedFileShrank)
                throw platform::PlatformError(QStringLiteral("the file changed while it was read"));
            return counts;
        }
    }
    return countStream(fd, patterns); // pipes, devices, files that cannot be mapped
}

std::vector<SearchString> stringsFromFile(const QString& path)
{
    QFile file(path);
    if (path == QLatin1String("-") ? !file.open(stdin, QIODevice::ReadOnly) : !file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(QStringLiteral("cannot read the strings from \"%1\": %2").arg(path, file.errorString()));
    std::vector<SearchString> strings;
    for (std::string& s : parseStringList(file.readAll().toStdString()))
        strings.push_back({std::move(s)});
    return strings;
}

std::vector<SearchString> savedStrings()
{
    const QString path = SearchStringStore::path();
    if (!QFileInfo::exists(path))
        return {};
    std::vector<SearchString> strings;
    for (const QString& field : SearchStringStore::read(path)) {
        if (!field.isEmpty())
            strings.push_back({field.toStdString(), field == QLatin1String(" ")});
    }
    return strings;
}

QString cell(const FileResult& file, std::size_t k)
{
    return file.counts ? QString::number((*file.counts)[k]) : QString();
}

void writeBytes(QByteArrayView bytes)
{
    std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stdout);
}

void writeOut(const QString& text)
{
    writeBytes(text.toUtf8());
}

// One CSV cell as RFC 4180 has it: quoted when it holds a comma, quote, CR or
// line break, inner quotes doubled. The bytes are kept as they are, so a cell
// holds the string itself.
QByteArray csvCell(QByteArrayView bytes)
{
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(bytes.begin(), bytes.end(), special))
        return bytes.toByteArray();
    return '"' + bytes.toByteArray().replace("\"", "\"\"") + '"';
}

void printCsv(const std::vector<SearchString>& strings, const std::vector<FileResult>& files)
{
    QByteArray out = "string";
    for (const FileResult& f : files)
        out += ',' + csvCell(f.name.toUtf8());
    out += '\n';
    for (std::size_t k = 0; k < strings.size(); ++k) {
        out += csvCell(strings[k].bytes);
        for (const FileResult& f : files)
            out += ',' + cell(f, k).toLatin1();
        out += '\n';
    }
    writeBytes(out);
}

// JSON strings hold the strings themselves (bytes that are not UTF-8 read as
// U+FFFD, JSON having no other way); "shown" is the escaped form of the table.
void printJson(const std::vector<SearchString>& strings, const std::vector<FileResult>& files)
{
    QJsonArray fileNames;
    for (const FileResult& f : files)
        fileNames.append(f.name);
    QJsonArray rows;
    for (std::size_t k = 0; k < strings.size(); ++k) {
        QJsonArray counts;
        for (const FileResult& f : files)
            counts.append(f.counts ? QJsonValue(double((*f.counts)[k])) : QJsonValue());
        rows.append(QJsonObject{{QStringLiteral("string"), QString::fromStdString(strings[k].bytes)},
                                {QStringLiteral("shown"), QString::fromStdString(displayString(strings[k].bytes))},
                                {QStringLiteral("counts"), counts}});
    }
    writeBytes(QJsonDocument(QJsonObject{{QStringLiteral("files"), fileNames}, {QStringLiteral("strings"), rows}})
                 .toJson(QJsonDocument::Indented));
}

// Text and TSV show the strings in their escaped form, which holds no tab or
// line break and makes every string visible.
void printTable(const std::vector<SearchString>& strings, const std::vector<FileResult>& files, const QString& format)
{
    QList<QStringList> table;
    QStringList header{QStringLiteral("string")};
    for (const FileResult& f : files)
        header << f.name;
    table << header;
    for (std::size_t k = 0; k < strings.size(); ++k) {
        QStringList row{QString::fromStdString(displayString(strings[k].bytes))};
        for (const FileResult& f : files)
            row << cell(f, k);
        table << row;
    }

    QString out;
    if (format == QLatin1String("tsv")) {
        for (const QStringList& row : table)
            out += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    } else { // aligned text: strings left, counts right
        QList<qsizetype> widths(header.size(), 0);
        for (const QStringList& row : table) {
            for (qsizetype c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
        }
        for (const QStringList& row : table) {
            QString line = row[0].leftJustified(widths[0]);
            for (qsizetype c = 1; c < row.size(); ++c)
                line += QStringLiteral("  ") + (row[c].isEmpty() ? QStringLiteral("-") : row[c]).rightJustified(widths[c]);
            out += line + QLatin1Char('\n');
        }
    }
    writeOut(out);
}

} // namespace

int runCountCommand(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Counts every search string in each FILE: overlapping occurrences included, byte by byte and "
        "case-sensitive, as Start Mining counts them. The strings are the saved search strings of the "
        "window, unless -s or --strings give others. \"-\" as FILE reads standard input. The table is "
        "aligned text on a terminal and tab-separated otherwise; strings are shown in quotes with "
        "escapes for control characters. CSV and JSON hold the strings themselves."));
    parser.addHelpOption();
    const QCommandLineOption stringOption({QStringLiteral("s"), QStringLiteral("string")},
                                          QStringLiteral("Count STRING (repeatable), as given."), QStringLiteral("STRING"));
    const QCommandLineOption stringsOption(QStringLiteral("strings"), QStringLiteral("Count the strings in FILE, one a line."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption formatOption(QStringLiteral("format"), QStringLiteral("text, tsv, csv or json."),
                                          QStringLiteral("FORMAT"));
    parser.addOptions({stringOption, stringsOption, formatOption});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Files to count in; - is standard input."),
                                 QStringLiteral("FILE..."));

    QStringList arguments = app.arguments();
    arguments.removeAt(1); // "count"
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        writeOut(parser.helpText().replace(QStringLiteral("[options]"), QStringLiteral("count [options]")));
        return 0;
    }
    const QString format = parser.isSet(formatOption) ? parser.value(formatOption)
                           : ::isatty(STDOUT_FILENO)   ? QStringLiteral("text")
                                                       : QStringLiteral("tsv");
    if (!QStringList{"text", "tsv", "csv", "json"}.contains(format)) {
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
                strings.push_back({s.toStdString()});
            if (parser.isSet(stringsOption)) {
                for (SearchString& s : stringsFromFile(parser.value(stringsOption)))
                    strings.push_back(std::move(s));
            }
        } else {
            strings = savedStrings();
        }
    } catch (const platform::PlatformError& e) {
        complain(e.message());
        return 2;
    }
    if (strings.empty()) {
        complain(QStringLiteral("no strings to count: give -s STRING or --strings FILE, or type search strings in "
                                "the window"));
        return 2;
    }

    const std::vector<std::string> patterns = patternsOf(strings);
    catchBusErrors();
    std::vector<FileResult> files;
    bool failed = false;
    for (const QString& name : names) {
        FileResult result{name, std::nullopt};
        try {
            result.counts = countFile(name, patterns);
        } catch (const platform::PlatformError& e) {
            complain(QStringLiteral("%1: %2").arg(name, e.message()));
            failed = true;
        }
        files.push_back(std::move(result));
    }
    if (format == QLatin1String("csv"))
        printCsv(strings, files);
    else if (format == QLatin1String("json"))
        printJson(strings, files);
    else
        printTable(strings, files, format);
    return failed ? 1 : 0;
}
