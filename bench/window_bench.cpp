// The main window's handlers on a text of 1,000,000 characters, under the
// offscreen platform:
//   StartMining/...  the whole Start Mining handler with the 28 search
//                    strings (reading the text area, converting it to UTF-8,
//                    the 28 counts, painting the 29 labels), and its parts
//   Find/...         Find near the end of a text just set (nothing laid out
//                    yet), Find Next stepping through a common word, and
//                    Find Previous stepping back through it from the end
//   Spelling/...     pasting the text with spell checking on, until the
//                    misspelt words on screen are underlined

#include "core/count.h"
#include "core/text_pieces.h"
#include "corpus.h"
#include "mining/window1.h"
#include "platform/application.h"
#include "platform/spell_checker.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace orelode;

namespace {

// Exactly one million characters (code points; an emoji is one).
const QString& millionCharacters()
{
    static const QString text = [] {
        const QString needle = QStringLiteral(" needle"); // for Find near the end
        QString t = QString::fromStdString(englishCorpus(1'200'000));
        qsizetype end = 0;
        for (qsizetype chars = 0; chars < 1'000'000 - needle.size(); ++chars)
            end += t.at(end).isHighSurrogate() ? 2 : 1;
        t.truncate(end);
        return t + needle;
    }();
    return text;
}

Window1* window()
{
    static Window1* w = [] {
        Window1* w = Window1::shared();
        w->EditField1->setPlainText(millionCharacters());
        for (int k = 0; k < Window1::kSlots; ++k)
            w->strings[k]->setText(QString::fromStdString(searchStrings()[k]));
        // Labels are painted for real only once the window is on screen.
        QElapsedTimer waited;
        waited.start();
        while (!(w->windowHandle() && w->windowHandle()->isExposed()) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!w->windowHandle()->isExposed())
            std::abort();
        return w;
    }();
    return w;
}

void startMining(benchmark::State& state)
{
    Window1* w = window();
    for (auto _ : state) {
        w->StartMining->click();
    }
    state.counters["NoChars"] = w->NoChars->text().toDouble();
}

void readText(benchmark::State& state)
{
    Window1* w = window();
    for (auto _ : state)
        benchmark::DoNotOptimize(orelode::TextPieces::of(w->EditField1->document()));
}

void count28(benchmark::State& state)
{
    const orelode::TextPieces text = orelode::TextPieces::of(window()->EditField1->document());
    for (auto _ : state) {
        for (const std::string& s : searchStrings())
            benchmark::DoNotOptimize(countOccurrences(text, s));
    }
}

void findNearEndOfFreshText(benchmark::State& state)
{
    Window1* w = window();
    w->FindString->setText(QStringLiteral("NEEDLE"));
    for (auto _ : state) {
        state.PauseTiming();
        w->EditField1->setPlainText(millionCharacters());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w->Find->click();
    }
    state.counters["row"] = w->Row->text().toDouble();
    state.counters["position"] = w->PValue->text().toDouble();
}

void findNext(benchmark::State& state)
{
    Window1* w = window();
    w->FindString->setText(QStringLiteral("the"));
    w->Find->click();
    for (auto _ : state) {
        const QString before = w->FindCount->text();
        w->FindAgain->click();
        if (w->FindCount->text() == before) { // went past the last one
            state.PauseTiming();
            w->Find->click();
            state.ResumeTiming();
        }
    }
    state.counters["occurrence"] = w->FindCount->text().toDouble();
}

void findPrevious(benchmark::State& state)
{
    Window1* w = window();
    w->FindString->setText(QStringLiteral("the"));
    const std::uint64_t last = w->EditField1->document().text().rfind("the");
    w->showOccurrence(last, 3);
    for (auto _ : state) {
        const QString before = w->PValue->text();
        w->FindPrevious_Action();
        if (w->PValue->text() == before) { // went past the first one
            state.PauseTiming();
            w->showOccurrence(last, 3);
            state.ResumeTiming();
        }
    }
    state.counters["position"] = w->PValue->text().toDouble();
}

void pasteWithSpelling(benchmark::State& state)
{
    Window1* w = window();
    for (auto _ : state) {
        w->EditField1->setPlainText(millionCharacters());
        w->EditField1->grab(); // drawn, the words on screen checked
    }
    state.counters["underlined"] = double(w->EditField1->underlinedWords().size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("StartMining/whole_handler_1M_chars", startMining)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartMining/the_text_in_runs", readText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartMining/count_28_strings", count28)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Find/first_near_end_of_fresh_text", findNearEndOfFreshText)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("Find/next_occurrence", findNext)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Find/previous_occurrence", findPrevious)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Spelling/paste_1M_chars_and_check", pasteWithSpelling)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Window1::shared();
    return 0;
}
