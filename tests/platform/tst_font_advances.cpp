/*
 * Checks the line breaker, fed with a font's advance table, against Qt's own text measurement.
 * Random paragraphs are broken into lines, and each line is measured whole with QFontMetricsF, so
 * an error that adds up over the single advances would show as a line wider than the limit.
 */
#include "core/line_breaker.h"
#include "platform/font_advances.h"
#include "platform/fonts.h"
#include "support/test_main.h"

#include <QFontMetricsF>

#include <random>

using namespace orelode;

class TestFontAdvances : public QObject {
    Q_OBJECT
private slots:
    void linesFitWhenQtMeasuresThem_data();
    void linesFitWhenQtMeasuresThem();
};

void TestFontAdvances::linesFitWhenQtMeasuresThem_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<double>("width");
    // The main window's text: about 225 pixels of 13-pixel Arial.
    QTest::newRow("sans, the main window's width") << platform::sansFont(13, false) << 225.0;
    QTest::newRow("sans, narrow") << platform::sansFont(13, false) << 61.5;
    QTest::newRow("bold, odd size") << platform::sansFont(17, true) << 140.25;
    QTest::newRow("default font") << QFont() << 225.0;
}

// Every line the breaker makes, drawn without its hanging spaces, fits the
// width as Qt measures the whole line, unless it is a single character.
void TestFontAdvances::linesFitWhenQtMeasuresThem()
{
    QFETCH(QFont, font);
    QFETCH(double, width);
    const std::shared_ptr<const AdvanceTable> advances = platform::fontAdvanceTable(font);
    const LineBreaker breaker(*advances, width, 8 * advances->advance(U' '));
    // Without kerning, pairs such as "AV" or "To" are measured at their full advances, not drawn
    // closer together.
    QFont unkerned(font);
    unkerned.setKerning(false);
    const QFontMetricsF metrics(unkerned);

    // Mixes kerning pairs, ligature candidates, accents, wide and narrow runs, and a 34-letter
    // word that cannot fit the 61.5-pixel width whole.
    static const char* const words[] = {"the", "of", "and", "a", "mining", "Orelode", "counts", "strings",
                                        "caf\u00e9", "cr\u00e8me", "na\u00efve", "\u2014", "\u201cquoted\u201d",
                                        "WWWWWWWWW", "iiiiiiiiiiii", "fi", "ffl", "AVAV", "To.", "Ty,",
                                        "supercalifragilisticexpialidocious", "x", "1234567890"};
    // A fixed seed gives the same paragraphs on each run, so a failure can be repeated.
    std::mt19937 rng(13);
    int lines = 0;
    for (int p = 0; p < 200; ++p) {
        std::string paragraph;
        const int count = int(1 + rng() % 80);
        for (int w = 0; w < count; ++w) {
            paragraph += words[rng() % std::size(words)];
            paragraph += (rng() % 7 == 0) ? "  " : " ";
        }
        // Neighbouring bounds enclose one line: starts {12, 25} in a 30-byte paragraph give 0-12,
        // 12-25 and 25-30. These are byte offsets into UTF-8, hence the cut before the conversion.
        std::vector<std::uint64_t> bounds{0};
        const std::vector<std::uint64_t> starts = breaker.lineStarts(paragraph);
        bounds.insert(bounds.end(), starts.begin(), starts.end());
        bounds.push_back(paragraph.size());
        for (std::size_t l = 0; l + 1 < bounds.size(); ++l) {
            QString line = QString::fromUtf8(paragraph.substr(bounds[l], bounds[l + 1] - bounds[l]));
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            ++lines;
            // Counts code points, so a surrogate pair is one character. A lone character cannot be
            // broken further, even if it is too wide.
            if (line.toUcs4().size() <= 1)
                continue;
            QVERIFY2(metrics.horizontalAdvance(line) <= width,
                     qPrintable(QStringLiteral("\"%1\" is %2 pixels").arg(line).arg(metrics.horizontalAdvance(line))));
        }
    }
    // More than two lines per paragraph on average; without wrapping, the width check would prove
    // little.
    QVERIFY(lines > 400); // the paragraphs did wrap
}

ORELODE_TEST_MAIN(TestFontAdvances)
#include "tst_font_advances.moc"
