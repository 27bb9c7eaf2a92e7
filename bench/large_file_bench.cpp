// The main window with a large file, as a person uses it, under the
// offscreen platform. The file is English text of ORELODE_LARGE_MB
// megabytes (100 unless set) with "needle" near its end, written once to a
// temporary folder; in lines of some 70 characters, or all one paragraph
// with ORELODE_LARGE_SHAPE=paragraph, or with ORELODE_LARGE_SHAPE=copies
// one MiB of those lines again and again, the needle the file's last words.
//   Open/...           File > Open until the text is in and drawn, with the
//                      time its first screen showed, the longest the event
//                      loop stood still meanwhile and the peak resident
//                      memory after it; then the first Start Mining after
//                      the load, every label painted (first_start_mining_ms)
//   Paste/...          the file's text pasted from the clipboard at the end,
//                      until it is in and drawn, its undo and its redo
//   Find/...           Find near the end (the exact row), then Find Next
//   StartMining/...    the whole handler with the 28 search strings; then on
//                      the text made of 1,000 pieces by edits all over it
//                      (each byte replaced by itself), its counts checked
//                      against those of the file just opened
//   FineScroll/...     Fine Scroll Down near the end, drawn
//   ScrollBar/...      the scroll bar dragged anywhere, drawn
//   Typing/...         a keystroke near the end, drawn; Return and
//                      Backspace in the middle, each drawn
//   Occurrences/...    the list of every "e" (some ten million) opened from
//                      the slot's menu until drawn, with the bytes it holds
//                      per occurrence; scrolled to anywhere, drawn; sorted
//                      by the context before; filtered
//   OccurrencesInPieces/<edits>
//                      the same list once a blank has been typed in <edits>
//                      places all over the text (the text then lies in
//                      twice as many pieces and more): opened and drawn,
//                      sorted by the context before, filtered, each timed

#include "corpus.h"
#include "mining/occurrence_rows.h"
#include "mining/occurrences_window.h"
#include "mining/window1.h"
#include "platform/application.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

std::uint64_t megabytes()
{
    const QByteArray set = qgetenv("ORELODE_LARGE_MB");
    return set.isEmpty() ? 100 : set.toULongLong();
}

// ORELODE_LARGE_SHAPE=paragraph: the whole file one paragraph, as a data dump
// without line breaks may be.
bool oneParagraph()
{
    return qgetenv("ORELODE_LARGE_SHAPE") == "paragraph";
}

// ORELODE_LARGE_SHAPE=copies: one MiB of prose over and over, as a corpus
// put together from copies may be.
bool copies()
{
    return qgetenv("ORELODE_LARGE_SHAPE") == "copies";
}

const QString& largeFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("large.txt"));
        std::ofstream out(QFile::encodeName(p).toStdString(), std::ios::binary);
        std::string block = englishCorpus(std::size_t(copies() ? 1 : 16) << 20);
        if (oneParagraph())
            std::replace(block.begin(), block.end(), '\n', ' ');
        const std::uint64_t total = megabytes() << 20;
        for (std::uint64_t written = 0; written < total; written += block.size())
            out.write(block.data(), std::streamsize(std::min<std::uint64_t>(block.size(), total - written)));
        out << (oneParagraph() ? " the needle at the end" : copies() ? "the needle at the end" : "\nthe needle at the end\n");
        return p;
    }();
    return path;
}

// A figure of /proc/self/status in MiB: VmHWM (peak resident), RssAnon
// (resident memory that is no file's own pages).
double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

Window1* window()
{
    static Window1* w = [] {
        Window1* w = Window1::shared();
        for (int k = 0; k < Window1::kSlots; ++k)
            w->strings[k]->setText(QString::fromStdString(searchStrings()[k]));
        if (!QTest::qWaitForWindowExposed(w))
            std::abort();
        return w;
    }();
    return w;
}

QStringList hitTexts(Window1* w)
{
    QStringList texts{w->NoChars->text()};
    for (QLabel* l : w->hits)
        texts << l->text();
    return texts;
}

// What Start Mining showed right after the file was opened.
QStringList& freshCounts()
{
    static QStringList counts;
    return counts;
}

void open(benchmark::State& state)
{
    Window1* w = window();
    const QString path = largeFile();
    qint64 longestStill = 0;
    double firstScreen = 0;
    double firstMining = 0;
    for (auto _ : state) {
        w->EditField1->clear();
        double shownAt = -1;
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestStill = std::max(longestStill, sinceTick.restart());
        });
        clock.start();
        sinceTick.start();
        ticks.start();
        // The first time the text area shows the file, drawn.
        const QMetaObject::Connection shown =
            QObject::connect(w->EditField1, &platform::TextArea::textChanged, [&] {
                if (shownAt < 0) {
                    w->EditField1->repaint();
                    shownAt = double(clock.nsecsElapsed()) / 1e6;
                }
            });
        w->importTextFile(path);
        while (w->importing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(shown);
        firstScreen = std::max(firstScreen, shownAt);
        w->EditField1->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The paste's end, until it is drawn, counts too.
        longestStill = std::max(longestStill, sinceTick.elapsed());
        ticks.stop();
        QElapsedTimer mining;
        mining.start();
        w->StartMining->click();
        firstMining = std::max(firstMining, double(mining.nsecsElapsed()) / 1e6);
        freshCounts() = hitTexts(w);
    }
    state.counters["first_screen_ms"] = firstScreen; // the slowest of the runs
    state.counters["first_start_mining_ms"] = firstMining; // likewise
    state.counters["event_loop_still_ms"] = double(longestStill);
    state.counters["peak_rss_MiB"] = statusMiB("VmHWM");
    state.counters["anon_rss_MiB"] = statusMiB("RssAnon");
    state.counters["rows"] = double(w->EditField1->rowCount());
}

// Pastes the file's text (as another program would give it, from the
// clipboard) at the end of the text, until it is in, then undoes it, redoes
// it and undoes it again.
void paste(benchmark::State& state)
{
    Window1* w = window();
    QFile file(largeFile());
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    qint64 longestStill = 0;
    double undo = 0;
    double redo = 0;
    for (auto _ : state) {
        w->EditField1->setCursorPosition(w->EditField1->document().size());
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] { longestStill = std::max(longestStill, sinceTick.restart()); });
        clock.start();
        sinceTick.start();
        ticks.start();
        QElapsedTimer call;
        call.start();
        w->EditField1->paste();
        state.counters["paste_call_ms"] = double(call.nsecsElapsed()) / 1e6;
        while (w->EditField1->pasting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        w->EditField1->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The paste's end, until it is drawn, counts too.
        longestStill = std::max(longestStill, sinceTick.elapsed());
        ticks.stop();
        QElapsedTimer undoClock;
        undoClock.start();
        w->EditField1->undo();
        undo = std::max(undo, double(undoClock.nsecsElapsed()) / 1e6);
        QElapsedTimer redoClock;
        redoClock.start();
        w->EditField1->redo();
        redo = std::max(redo, double(redoClock.nsecsElapsed()) / 1e6);
        w->EditField1->undo();
    }
    state.counters["event_loop_still_ms"] = double(longestStill);
    state.counters["undo_ms"] = undo;
    state.counters["redo_ms"] = redo;
}

void findNearEnd(benchmark::State& state)
{
    Window1* w = window();
    w->FindString->setText(QStringLiteral("needle at the end"));
    for (auto _ : state)
        w->Find->click();
    state.counters["row"] = w->Row->text().toDouble();
}

void findNext(benchmark::State& state)
{
    Window1* w = window();
    w->FindString->setText(QStringLiteral("the"));
    w->Find->click();
    for (auto _ : state)
        w->FindAgain->click();
    state.counters["occurrence"] = w->FindCount->text().toDouble();
}

void startMining(benchmark::State& state)
{
    Window1* w = window();
    for (auto _ : state)
        w->StartMining->click();
    state.counters["chars"] = w->NoChars->text().toDouble();
}

// Start Mining over a text of 1,000 pieces or more: bytes all over it
// replaced by themselves, which leaves the text as it was.
void startMiningOverPieces(benchmark::State& state)
{
    Window1* w = window();
    platform::TextArea* area = w->EditField1;
    const std::uint64_t size = area->document().size();
    for (std::uint64_t k = 1; area->document().pieceCount() < 1000 && k < size; ++k) {
        const std::uint64_t at = size / 509 * k % size;
        const std::string same = area->document().read(at, 1);
        if (static_cast<unsigned char>(same[0]) >= 0x80)
            continue; // a character's bytes stay whole
        area->setSelection(at, at + 1);
        area->insertText(same);
    }
    for (auto _ : state)
        w->StartMining->click();
    if (hitTexts(w) != freshCounts()) // Open/... runs first and keeps them
        state.SkipWithError("the counts differ from those of the text as opened");
    state.counters["pieces"] = double(area->document().pieceCount());
}

void fineScroll(benchmark::State& state)
{
    Window1* w = window();
    w->EditField1->setScrollPosition(std::int64_t(w->EditField1->rowCount()) - 50);
    for (auto _ : state) {
        w->Down->click();
        w->EditField1->repaint();
    }
}

// The scroll bar dragged to places all over the text, each drawn.
void scrollBarJump(benchmark::State& state)
{
    Window1* w = window();
    QScrollBar* bar = w->EditField1->verticalScrollBar();
    std::uint64_t step = 0;
    for (auto _ : state) {
        step = (step + 7919) % 1000;
        bar->setValue(int(std::int64_t(bar->maximum()) * std::int64_t(step) / 1000));
        w->EditField1->repaint();
    }
}

void typing(benchmark::State& state)
{
    Window1* w = window();
    w->EditField1->setFocus();
    w->EditField1->setCursorPosition(w->EditField1->document().size() - 30);
    for (auto _ : state) {
        QTest::keyClick(w->EditField1, Qt::Key_X);
        w->EditField1->repaint();
    }
}

// Return in the middle of the text, then Backspace: in a file of one
// paragraph, the paragraph broken in two and joined again.
void returnAndBackspace(benchmark::State& state)
{
    Window1* w = window();
    w->EditField1->setFocus();
    const orelode::TextDocument& document = w->EditField1->document();
    std::uint64_t at = document.size() / 2;
    while (document.read(at - 1, 1) != " ")
        ++at;
    for (auto _ : state) {
        w->EditField1->setCursorPosition(at);
        QTest::keyClick(w->EditField1, Qt::Key_Return);
        w->EditField1->repaint();
        QTest::keyClick(w->EditField1, Qt::Key_Backspace);
        w->EditField1->repaint();
    }
}

// The list of slot 1's string ("e"), opened once the text is in.
OccurrencesWindow* occurrences()
{
    Window1* w = window();
    if (w->EditField1->document().size() == 0)
        return nullptr;
    const QList<OccurrencesWindow*> open = w->findChildren<OccurrencesWindow*>();
    if (!open.isEmpty())
        return open.last();
    w->showOccurrences(0);
    return w->findChildren<OccurrencesWindow*>().value(0);
}

void openOccurrences(benchmark::State& state)
{
    Window1* w = window();
    OccurrencesWindow* list = nullptr;
    for (auto _ : state) {
        qDeleteAll(w->findChildren<OccurrencesWindow*>());
        QElapsedTimer clock;
        clock.start();
        w->showOccurrences(0);
        list = occurrences();
        if (!list)
            std::abort();
        benchmark::DoNotOptimize(list->grab());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    const orelode::Concordance* rows = list->model()->list();
    state.counters["occurrences"] = double(rows->total());
    state.counters["bytes_per_occurrence"] = double(rows->bytesHeld()) / double(std::max<std::size_t>(rows->total(), 1));
}

// Scrolled to places all over the list, each drawn.
void scrollOccurrences(benchmark::State& state)
{
    OccurrencesWindow* list = occurrences();
    const int rows = list->model()->rowCount();
    std::int64_t step = 0;
    for (auto _ : state) {
        step = (step + 7919) % 1000;
        list->Rows->scrollToRow(int(std::int64_t(rows - 1) * step / 1000));
        benchmark::DoNotOptimize(list->Rows->viewport()->grab());
    }
}

void sortOccurrences(benchmark::State& state)
{
    OccurrencesWindow* list = occurrences();
    double held = 0;
    for (auto _ : state) {
        list->Sort->setCurrentIndex(1);
        benchmark::DoNotOptimize(list->Rows->viewport()->grab());
        state.PauseTiming();
        held = double(list->model()->list()->bytesHeld()) / double(std::max<std::size_t>(list->model()->list()->total(), 1));
        list->Sort->setCurrentIndex(0);
        state.ResumeTiming();
    }
    state.counters["bytes_per_occurrence"] = held; // sorted
}

void filterOccurrences(benchmark::State& state)
{
    OccurrencesWindow* list = occurrences();
    for (auto _ : state) {
        list->Filter->setText(QStringLiteral("the"));
        list->applyFilter();
        benchmark::DoNotOptimize(list->Rows->viewport()->grab());
        state.PauseTiming();
        list->Filter->clear();
        list->applyFilter();
        state.ResumeTiming();
    }
}

// Blanks typed in `edits` places spread over the text, each after a blank
// already there, until the text has had that many.
void typeBlanks(Window1* w, std::int64_t edits)
{
    static std::int64_t typed = 0;
    const orelode::TextDocument& document = w->EditField1->document();
    for (; typed < edits; ++typed) {
        std::uint64_t at = document.size() / std::uint64_t(edits + 1) * std::uint64_t(typed + 1) + 1;
        while (at < document.size() && document.read(at - 1, 1) != " ")
            ++at;
        w->EditField1->setCursorPosition(at);
        w->EditField1->insertText(" ");
    }
}

void occurrencesInPieces(benchmark::State& state)
{
    Window1* w = window();
    if (w->EditField1->document().size() == 0)
        std::abort();
    typeBlanks(w, state.range(0));
    double opened = 0;
    double sorted = 0;
    double filtered = 0;
    for (auto _ : state) {
        qDeleteAll(w->findChildren<OccurrencesWindow*>());
        QElapsedTimer clock;
        clock.start();
        w->showOccurrences(0);
        OccurrencesWindow* list = w->findChildren<OccurrencesWindow*>().value(0);
        if (!list)
            std::abort();
        benchmark::DoNotOptimize(list->grab());
        opened += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        list->Sort->setCurrentIndex(1);
        benchmark::DoNotOptimize(list->Rows->viewport()->grab());
        sorted += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        list->Filter->setText(QStringLiteral("the"));
        list->applyFilter();
        benchmark::DoNotOptimize(list->Rows->viewport()->grab());
        filtered += double(clock.nsecsElapsed()) / 1e6;
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["pieces"] = double(w->EditField1->document().pieceCount());
    state.counters["open_ms"] = opened / n;
    state.counters["sort_ms"] = sorted / n;
    state.counters["filter_ms"] = filtered / n;
    qDeleteAll(w->findChildren<OccurrencesWindow*>());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Open/file_shown", open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Paste/whole_file", paste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("Find/near_the_end", findNearEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Find/next", findNext)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartMining/28_strings", startMining)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("StartMining/1000_pieces", startMiningOverPieces)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("FineScroll/down_near_the_end", fineScroll)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScrollBar/drag_anywhere", scrollBarJump)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Typing/keystroke_near_the_end", typing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Typing/return_and_backspace_in_the_middle", returnAndBackspace)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Occurrences/open_every_e", openOccurrences)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("Occurrences/scroll_anywhere", scrollOccurrences)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Occurrences/sort_by_context_before", sortOccurrences)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("Occurrences/filter", filterOccurrences)->Unit(benchmark::kMillisecond)->Iterations(2);
    // Last: the text is edited from here on.
    for (const std::int64_t edits : {1000, 30000})
        benchmark::RegisterBenchmark("OccurrencesInPieces", occurrencesInPieces)
            ->Arg(edits)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Window1::shared();
    return 0;
}
