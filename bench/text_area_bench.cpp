// The large text area on 100 MB of English-like text (paragraphs of about 75
// bytes), 13-pixel sans in a viewport about the main window's size, under the
// offscreen platform:
//   SetText/100MB      setText: the document's line index and every
//                      paragraph's rows counted, on this thread
//   ScrollToLastRow    setScrollPosition to the last row and a paint
//   TypeAtLastRow      a key typed on the last row, with its repaint
//   TypeInALongParagraph/16MB
//                      a key typed in the middle of a text that is one
//                      paragraph of 16 MB (no line breaks), with its repaint
//
// Timed by hand: too big for a smoke run.

#include "corpus.h"
#include "platform/fonts.h"
#include "platform/text_area.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr std::size_t kTextBytes = std::size_t(100) << 20;

const orelode::SharedBytes& text()
{
    static const orelode::SharedBytes t = orelode::shareBytes(englishCorpus(kTextBytes));
    return t;
}

platform::TextArea& area()
{
    static platform::TextArea* a = [] {
        auto* made = new platform::TextArea;
        made->setFont(platform::sansFont(13, false));
        made->resize(250, 400);
        made->show();
        return made;
    }();
    return *a;
}

// Paints the viewport into an image, as it would on screen.
void paint()
{
    static QImage image(area().viewport()->size(), QImage::Format_RGB32);
    area().viewport()->render(&image);
}

void setText(benchmark::State& state)
{
    for (auto _ : state)
        area().setText(text());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kTextBytes));
    state.counters["rows"] = double(area().rowCount());
}

void scrollToLastRow(benchmark::State& state)
{
    area().setText(text());
    bool top = false;
    for (auto _ : state) {
        area().setScrollPosition(top ? 0 : area().rowCount());
        paint();
        top = !top;
    }
    state.counters["drawn_rows"] = double(area().drawnLines().size());
}

void typeAtLastRow(benchmark::State& state)
{
    area().setText(text());
    area().setCursorPosition(text()->bytes().size());
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&area(), &key);
        paint();
    }
}

void typeInALongParagraph(benchmark::State& state)
{
    std::string one = englishCorpus(std::size_t(16) << 20);
    std::replace(one.begin(), one.end(), '\n', ' ');
    area().setText(std::move(one));
    area().setCursorPosition(area().document().size() / 2);
    area().ensureCaretVisible();
    paint(); // the paragraph's lines broken once
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&area(), &key);
        paint();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    text(); // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SetText/100MB", setText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ScrollToLastRow", scrollToLastRow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TypeAtLastRow", typeAtLastRow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TypeInALongParagraph/16MB", typeInALongParagraph)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &area();
    return 0;
}
