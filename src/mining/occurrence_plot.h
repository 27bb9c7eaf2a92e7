#pragma once

#include "mining/occurrence_source.h"

#include <QWidget>

#include <string>
#include <vector>

// A string to plot: its slot (from 1) and the string as counted.
struct PlotString {
    int slot = 0;
    std::string pattern;
};

// The dispersion plot: one strip per string, with the string and its count on
// the left and a tick at each occurrence's place in the text, binned to the
// pixel and darker where denser. Hovering shows the position; a click shows
// that occurrence in the main window; Export… saves the plot as PNG or SVG.
class OccurrencePlot : public QWidget {
    Q_OBJECT
public:
    OccurrencePlot(OccurrenceSource source, std::vector<PlotString> strings, QWidget* parent = nullptr);
    ~OccurrencePlot() override;

private:
    OccurrenceSource source_;
    std::vector<PlotString> strings_;
};
