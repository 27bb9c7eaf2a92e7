// Plot Occurrences on English text (ORELODE_PLOT_MB megabytes, 100 unless
// set) with the 28 search strings:
//   Bin/<bins>/<threads>   binOccurrences alone, the text in memory: one bin
//                          (a single countMany pass, the floor), the plot's
//                          8192 fine bins, and bins of 1.6 KB
//   Merge/<width>          the fine bins merged for a strip of that width
//   Open                   the main window's Plot Occurrences, from the menu
//                          command until the plot window has painted
//                          its strips once (binning, layout, first paint)
//   BinInRuns/<runs>       the plot's 8192 fine bins on one thread, the text
//                          read in <runs> runs (a document's pieces: 2 is a
//                          loaded file after the lines a new text begins
//                          with, more are runs of equal length)
//   List/<step>/<runs>     Show Occurrences' list of every "e" over the same
//                          text in runs: 0 made (counted and located), 1
//                          sorted by the context before, 2 filtered by "the"

#include "core/concordance.h"
#include "core/count_many.h"
#include "core/dispersion.h"
#include "corpus.h"
#include "mining/occurrence_plot.h"
#include "mining/window1.h"
#include "platform/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace orelode;

namespace {

std::size_t megabytes()
{
    const QByteArray set = qgetenv("ORELODE_PLOT_MB");
    return set.isEmpty() ? 100 : std::size_t(set.toULongLong());
}

const std::string& text()
{
    static const std::string t = [] {
        const std::string block = englishCorpus(std::size_t(16) << 20);
        std::string all;
        const std::size_t total = megabytes() << 20;
        all.reserve(total);
        while (all.size() < total)
            all.append(block, 0, std::min(block.size(), total - all.size()));
        return all;
    }();
    return t;
}

void bin(benchmark::State& state)
{
    const TextPieces t(text());
    for (auto _ : state)
        benchmark::DoNotOptimize(binOccurrences(t, searchStrings(), int(state.range(0)), unsigned(state.range(1))));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.size()));
}

// The text in `runs` runs: after five bytes when two, as a loaded file
// follows the lines a new text begins with; else of equal length.
TextPieces inRuns(std::int64_t runs)
{
    const std::string_view t = text();
    if (runs == 2)
        return TextPieces(std::vector<std::string_view>{t.substr(0, 5), t.substr(5)});
    std::vector<std::string_view> cut;
    for (std::int64_t k = 0; k < runs; ++k) {
        const std::size_t from = t.size() * std::size_t(k) / std::size_t(runs);
        cut.push_back(t.substr(from, t.size() * std::size_t(k + 1) / std::size_t(runs) - from));
    }
    return TextPieces(cut);
}

void binInRuns(benchmark::State& state)
{
    const TextPieces t = inRuns(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(binOccurrences(t, searchStrings(), OccurrencePlot::kFineBins, 1));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(t.size()));
}

void list(benchmark::State& state)
{
    const TextPieces t = inRuns(state.range(1));
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(Concordance(t, "e").total());
            continue;
        }
        state.PauseTiming();
        Concordance rows(t, "e");
        state.ResumeTiming();
        if (state.range(0) == 1)
            rows.sort(Concordance::Order::Left);
        else
            rows.filter("the");
        benchmark::DoNotOptimize(rows.size());
    }
}

void merge(benchmark::State& state)
{
    static const Dispersion fine = binOccurrences(TextPieces(text()), searchStrings(), OccurrencePlot::kFineBins);
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeBins(fine, int(state.range(0))));
}

// Records when the plot window has painted its last strip.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && qobject_cast<OccurrencePlot*>(widget->window()) &&
            widget->objectName() == QStringLiteral("Strip%1").arg(Window1::kSlots))
            painted = true;
        return false;
    }
};

void open(benchmark::State& state)
{
    Window1* w = Window1::shared();
    w->EditField1->setPlainText(QString::fromStdString(text()));
    for (int k = 0; k < Window1::kSlots; ++k)
        w->strings[k]->setText(QString::fromStdString(searchStrings()[k]));
    if (!QTest::qWaitForWindowExposed(w))
        std::abort();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        w->plotOccurrences();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        for (OccurrencePlot* plot : w->findChildren<OccurrencePlot*>())
            delete plot;
    }
    qApp->removeEventFilter(&watch);
}

// The bins hold every occurrence: their sums are the counts of countMany.
void checkBins()
{
    const std::vector<std::int64_t> counts = countMany(text(), searchStrings());
    for (int bins : {1, OccurrencePlot::kFineBins, 65536}) {
        const Dispersion d = binOccurrences(TextPieces(text()), searchStrings(), bins);
        for (std::size_t p = 0; p < counts.size(); ++p) {
            std::int64_t sum = 0;
            for (const std::int64_t n : d.counts[p])
                sum += n;
            if (sum != counts[p]) {
                std::fprintf(stderr, "%d bins hold %lld occurrences of string %zu, not %lld\n", bins,
                             static_cast<long long>(sum), p + 1, static_cast<long long>(counts[p]));
                std::exit(1);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    platform::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    checkBins();
    for (int bins : {1, 8192, 65536})
        for (int threads : {1, 2})
            benchmark::RegisterBenchmark("Bin", bin)->Args({bins, threads})->Unit(benchmark::kMillisecond);
    for (int width : {800, 4000})
        benchmark::RegisterBenchmark("Merge", merge)->Arg(width)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Open", open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    for (int runs : {1, 2, 2000, 60000}) {
        benchmark::RegisterBenchmark("BinInRuns", binInRuns)->Arg(runs)->Unit(benchmark::kMillisecond);
        for (int step : {0, 1, 2})
            benchmark::RegisterBenchmark("List", list)
                ->Args({step, runs})
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
