// loadText over a file's mapped bytes (MappedFile + loadText), on files
// written once into a temporary folder and then in the page cache: the check
// and conversion of a text; the window reads a file with readText instead,
// which checks each piece as it reads it and converts afterwards.
//
//   Load/utf8        valid UTF-8, no CR: checked in place, nothing copied
//                    (1 GB; the argument is the number of threads)
//   Load/latin1_crlf Latin-1 with CRLF: checked until the first byte that
//                    is not UTF-8, then converted into a buffer (100 MB)
//   Load/utf16       UTF-16 LE with CRLF, converted (100 MB)
//   Floor/memchr     one memchr pass over the 1 GB mapping for a byte that
//                    never occurs: what merely reading it costs
//
// ORELODE_LOAD_BENCH_MB sets the size of the large file in MB (and a tenth
// of it for the others), for a quick run. Before timing, each load is
// checked (text shared or converted as expected, character count) and the
// program stops on a mismatch.

#include "core/text_load.h"
#include "platform/mapped_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::size_t largeSize()
{
    const char* mb = std::getenv("ORELODE_LOAD_BENCH_MB");
    return std::size_t(mb ? std::max(1, std::atoi(mb)) : 1024) << 20;
}

// Lines of English-like text with an accented word or a euro sign now and
// then, as most large texts are: mostly ASCII, some of it not.
std::string sampleLines(bool crlf)
{
    static const char* const words[] = {"the",  "quick", "brown",          "fox",  "jumps",      "over", "lazy",
                                        "dog",  "and",   "caf\xc3\xa9",    "of",   "\xe2\x82\xac" "5", "a",
                                        "river", "to",   "na\xc3\xafve",   "line", "stream",     "in"};
    std::string text;
    unsigned state = 1;
    while (text.size() < (1 << 20)) {
        for (int w = 0; w < 12; ++w) {
            state = state * 1103515245u + 12345u;
            text += words[(state >> 16) % (sizeof words / sizeof *words)];
            text += ' ';
        }
        text += crlf ? "\r\n" : "\n";
    }
    return text;
}

std::string toLatin1(const std::string& utf8)
{
    const QByteArray latin1 = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toLatin1();
    return latin1.toStdString(); // the euro sign becomes '?', which does not matter here
}

std::string toUtf16(const std::string& utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), std::size_t(text.size()) * 2);
    return bytes;
}

struct Files {
    QTemporaryDir dir;
    QString utf8, latin1, utf16;
};

QString writeRepeated(const QTemporaryDir& dir, const char* name, const std::string& head, const std::string& piece,
                      std::size_t size)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(head.data(), qint64(head.size()));
    for (std::size_t written = head.size(); written < size; written += piece.size())
        file.write(piece.data(), qint64(piece.size()));
    return path;
}

const Files& files()
{
    static const Files* made = [] {
        auto* f = new Files;
        const std::string lf = sampleLines(false), crlf = sampleLines(true);
        f->utf8 = writeRepeated(f->dir, "utf8.txt", {}, lf, largeSize());
        f->latin1 = writeRepeated(f->dir, "latin1.txt", {}, toLatin1(crlf), largeSize() / 10);
        const std::string utf16 = toUtf16(crlf);
        f->utf16 = writeRepeated(f->dir, "utf16.txt", utf16.substr(0, 2), utf16.substr(2), largeSize() / 10);
        return f;
    }();
    return *made;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "load_bench: %s\n", what);
        std::exit(1);
    }
}

void load(benchmark::State& state, const QString& path, bool shared)
{
    orelode::TextLoadOptions options;
    options.threads = int(state.range(0));
    std::uint64_t size = 0;
    for (auto _ : state) {
        const auto file = platform::MappedFile::open(path);
        file->adviseSequential();
        const std::optional<orelode::LoadedText> text = orelode::loadText(file, options);
        check(text && (text->text == file) == shared && text->characters > 0, "unexpected result");
        size = file->bytes().size();
        benchmark::DoNotOptimize(text->characters);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}

void loadUtf8(benchmark::State& state)
{
    load(state, files().utf8, true);
}

void loadLatin1(benchmark::State& state)
{
    load(state, files().latin1, false);
}

void loadUtf16(benchmark::State& state)
{
    load(state, files().utf16, false);
}

void memchrFloor(benchmark::State& state)
{
    const auto file = platform::MappedFile::open(files().utf8);
    const std::string_view bytes = file->bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(bytes.data(), 0x01, bytes.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(loadUtf8)->Name("Load/utf8")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(loadLatin1)->Name("Load/latin1_crlf")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(loadUtf16)->Name("Load/utf16")->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(memchrFloor)->Name("Floor/memchr")->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
