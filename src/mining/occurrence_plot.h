#pragma once

#include "core/dispersion.h"
#include "mining/occurrence_source.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QAccessibleEvent;
class QLabel;
class QPushButton;

// A string to plot: its slot (from 1) and the string as counted.
struct PlotString {
    int slot = 0;
    std::string pattern;
};

// The dispersion plot: one strip per string, with the string and its count on
// the left and a tick at each occurrence's place in the text, binned to the
// pixel and darker where denser. Hovering shows the position; a click shows
// that occurrence in the main window; Export… saves the plot as PNG or SVG.
//
// The keyboard reaches it all: Tab goes from strip to strip, Up and Down too;
// on a strip, Left and Right go from occurrence to occurrence (the current
// one marked), Home and End to the first and the last, Page Up and Page Down
// to the previous and next pixel with occurrences, and Return shows the
// current one in the main window as a click does. A strip tells assistive
// tools its string, its count, where in the text it is densest and the
// current occurrence.
//
// Its controls, by object name: for the string of slot k, "Name<k>" (the
// string as tables show it, elided when long), "Count<k>" and "Strip<k>";
// "Position" (what the pointer is on), "Export", and, once the main window's
// text has changed, "Stale" (the note) and "Refresh".
class OccurrencePlot : public QWidget {
    Q_OBJECT
public:
    OccurrencePlot(OccurrenceSource source, std::vector<PlotString> strings, QWidget* parent = nullptr);
    ~OccurrencePlot() override;

    // How finely the text is binned once (or as finely as the strips are
    // wide, when they are wider); each width is merged from that.
    static constexpr int kFineBins = 8192;

    // Hears what the strips tell assistive tools, whether Qt passes it on or
    // not: for tests, as Qt drops the events while no tool listens (always,
    // on the offscreen platform). A strip taking the focus is told here too,
    // though to the tools Qt itself tells that.
    using AccessibilityListener = void (*)(QAccessibleEvent* event);
    static inline AccessibilityListener accessibilityListener = nullptr;

private:
    class Strip;
    // A strip's current occurrence: where it starts, and which it is (from 0).
    struct Current {
        std::uint64_t offset = 0;
        std::uint64_t index = 0;
    };

    // Bins the text as source_ holds it now and shows the counts.
    void binText();
    // Merges the bins for the strips' width and redraws them.
    void fitToWidth();
    void textChanged();
    void refresh();
    // What the pointer on `pixel` of strip `row` is on, for the Position label.
    QString describe(int row, int pixel) const;
    void pointAt(int row, int pixel);
    void clickAt(int row, int pixel);
    // Shows the occurrence at `offset` of row's string in the main window.
    void showInMainWindow(int row, std::uint64_t offset);

    // The keyboard on strip `row`: true when the key is one of the strip's.
    bool keyOn(int row, int key);
    void focusChanged(int row, bool in);
    // Makes occurrence `index` of row's string (one there is) the current one.
    void goTo(int row, std::uint64_t index);
    // The occurrence that starts at `offset` (one there is), as a Current.
    Current currentAt(int row, std::uint64_t offset) const;
    // The offsets of row's occurrences that start in fine bin `bin`, read
    // from the text when first asked for and kept while it is the one asked.
    const std::vector<std::uint64_t>& offsetsIn(int row, int bin) const;
    // What the keyboard is on, for the Position label: the current
    // occurrence of the strip with the focus, or that strip.
    QString describeCurrent(int row) const;
    // Says anew what strip `row` is and marks its current occurrence.
    void updateStrip(int row);
    // The first occurrence of row's string that starts in the pixel's bytes.
    std::optional<std::uint64_t> firstIn(int row, int pixel) const;
    // 1-based, as Find's Char # counts.
    std::uint64_t characterNumber(std::uint64_t offset) const;

    void exportPlot();
    QByteArray png() const;
    QByteArray svg() const;

    OccurrenceSource source_;
    std::vector<PlotString> strings_;
    orelode::Dispersion fine_;
    orelode::Dispersion shown_; // fine_ merged for the strips' width
    // By string: the occurrences before each fine bin (bins() + 1 entries,
    // the total last), and where they are densest, for the strip to say.
    std::vector<std::vector<std::uint64_t>> before_;
    std::vector<QString> densest_;
    std::vector<std::optional<Current>> current_;
    struct BinOffsets {
        int row = -1;
        int bin = -1;
        std::vector<std::uint64_t> offsets;
    };
    mutable BinOffsets binOffsets_;
    bool stale_ = false;

    QWidget* staleBar_ = nullptr;
    QWidget* plot_ = nullptr; // the strips with their labels: what Export saves
    std::vector<QLabel*> names_;
    std::vector<QLabel*> counts_;
    std::vector<Strip*> strips_;
    QLabel* position_ = nullptr;
    QPushButton* export_ = nullptr;
};
