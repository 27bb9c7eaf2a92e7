#include "mining/occurrence_plot.h"

OccurrencePlot::OccurrencePlot(OccurrenceSource source, std::vector<PlotString> strings, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
    , strings_(std::move(strings))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Plot Occurrences"));
}

OccurrencePlot::~OccurrencePlot() = default;
