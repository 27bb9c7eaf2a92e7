#pragma once

#include "core/dispersion.h"
#include "mining/occurrence_source.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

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

private:
    class Strip;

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
    bool stale_ = false;

    QWidget* staleBar_ = nullptr;
    QWidget* plot_ = nullptr; // the strips with their labels: what Export saves
    std::vector<QLabel*> names_;
    std::vector<QLabel*> counts_;
    std::vector<Strip*> strips_;
    QLabel* position_ = nullptr;
    QPushButton* export_ = nullptr;
};
