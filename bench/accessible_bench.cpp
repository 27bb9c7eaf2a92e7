// What a screen reader's calls of the text interface cost on the main
// window's text area over a large text: 100 MB (ORELODE_ACCESSIBLE_MB sets
// the size, 1000 for 1 GB) of paragraphs of Latin with accents, Greek,
// Devanagari, Chinese and emoji, made in memory, under the offscreen
// platform. Offsets are UTF-16 units, n the text's count of them:
//   TextAtMiddle        text(n/2, n/2 + 100)
//   CaretToMiddle       setCursorPosition(n/2), then cursorPosition()
//   WordAtThreeQuarters textAtOffset(3n/4, WordBoundary)
//   SentenceAfter       textAfterOffset(3n/4, SentenceBoundary)
//   LineAtMiddle        textAtOffset(n/2, LineBoundary)
//   CharacterCount      characterCount()
//   WholeText           text(0, characterCount()): one part of it, as a
//                       call gives at most 64 Ki units
//
// Timed by hand for the large sizes; the smoke run takes 4 MB.

#include "platform/text_area.h"
#include "platform/text_area_accessible.h"

#include <QAccessible>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

std::size_t textBytes()
{
    const int mb = qEnvironmentVariableIntValue("ORELODE_ACCESSIBLE_MB");
    return std::size_t(mb > 0 ? mb : 100) << 20;
}

// One MB of random words of several scripts, repeated to the size asked.
orelode::SharedBytes mixedText()
{
    static const char* const words[] = {
        "caf\xC3\xA9",     "cr\xC3\xA8me",  "na\xC3\xAFve",    "the",          "and",          "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
        "\xCE\xB3\xCE\xB5\xCE\xB9\xCE\xB1", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
        "\xE6\xBC\xA2\xE5\xAD\x97",         "\xE6\xB7\xB7\xE3\x81\x98\xE3\x82\x8A", "\xF0\x9F\x98\x80", "words"};
    std::mt19937 random(1);
    std::string block;
    while (block.size() < (std::size_t(1) << 20)) {
        const int sentenceWords = 4 + int(random() % 12);
        for (int i = 0; i < sentenceWords; ++i) {
            block += words[random() % std::size(words)];
            block += i + 1 < sentenceWords ? " " : ". ";
        }
        if (random() % 4 == 0)
            block += '\n';
    }
    const std::size_t size = textBytes();
    std::string text;
    text.reserve(size + block.size());
    while (text.size() < size)
        text += block;
    return orelode::shareBytes(std::move(text));
}

platform::TextArea& area()
{
    static platform::TextArea* a = [] {
        auto* made = new platform::TextArea;
        made->resize(600, 400);
        made->show();
        made->setText(mixedText());
        return made;
    }();
    return *a;
}

QAccessibleTextInterface* text()
{
    return QAccessible::queryAccessibleInterface(&area())->textInterface();
}

int units()
{
    return text()->characterCount();
}

void textAtMiddle(benchmark::State& state)
{
    const int n = units();
    for (auto _ : state)
        benchmark::DoNotOptimize(text()->text(n / 2, n / 2 + 100));
}

void caretToMiddle(benchmark::State& state)
{
    const int n = units();
    int k = 0;
    for (auto _ : state) {
        // Two places in turn, so that the caret really moves.
        text()->setCursorPosition(n / 2 + (k++ % 2) * 7);
        benchmark::DoNotOptimize(text()->cursorPosition());
    }
}

void boundary(benchmark::State& state, int at, QAccessible::TextBoundaryType type, bool after)
{
    int s = 0;
    int e = 0;
    for (auto _ : state) {
        if (after)
            benchmark::DoNotOptimize(text()->textAfterOffset(at, type, &s, &e));
        else
            benchmark::DoNotOptimize(text()->textAtOffset(at, type, &s, &e));
    }
    state.counters["units"] = double(e - s);
}

void wordAtThreeQuarters(benchmark::State& state)
{
    boundary(state, int(std::int64_t(units()) * 3 / 4), QAccessible::WordBoundary, false);
}

void sentenceAfter(benchmark::State& state)
{
    boundary(state, int(std::int64_t(units()) * 3 / 4), QAccessible::SentenceBoundary, true);
}

void lineAtMiddle(benchmark::State& state)
{
    boundary(state, units() / 2, QAccessible::LineBoundary, false);
}

void characterCount(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(text()->characterCount());
}

void wholeText(benchmark::State& state)
{
    qsizetype got = 0;
    for (auto _ : state)
        got = text()->text(0, text()->characterCount()).size();
    state.counters["units"] = double(got);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installTextAreaAccessibility();
    area(); // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("TextAtMiddle", textAtMiddle)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CaretToMiddle", caretToMiddle)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("WordAtThreeQuarters", wordAtThreeQuarters)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SentenceAfter", sentenceAfter)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LineAtMiddle", lineAtMiddle)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CharacterCount", characterCount)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("WholeText", wholeText)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &area();
    return 0;
}
