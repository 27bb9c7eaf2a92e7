// The whole Start Mining handler on a 1,000,000-character text with the 28
// search strings: reading the text area, converting it to UTF-8, the 28 counts
// and painting the 29 labels, under the offscreen platform. The parts are
// timed on their own beside it.

#include "corpus.h"
#include "mining/count.h"
#include "mining/window1.h"
#include "platform/application.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

Window1* window()
{
    static Window1* w = [] {
        Window1* w = Window1::shared();
        // Exactly one million characters (code points; an emoji is one).
        QString text = QString::fromStdString(englishCorpus(1'200'000));
        qsizetype end = 0;
        for (int chars = 0; chars < 1'000'000; ++chars)
            end += text.at(end).isHighSurrogate() ? 2 : 1;
        text.truncate(end);
        w->EditField1->setPlainText(text);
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
        benchmark::DoNotOptimize(w->textUtf8());
}

void count28(benchmark::State& state)
{
    const std::string_view text = window()->textUtf8();
    for (auto _ : state) {
        for (const std::string& s : searchStrings())
            benchmark::DoNotOptimize(countOccurrences(text, s));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("StartMining/whole_handler_1M_chars", startMining)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartMining/read_and_convert_text", readText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartMining/count_28_strings", count28)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Window1::shared();
    return 0;
}
