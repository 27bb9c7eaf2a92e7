#include "mining/occurrences_window.h"

OccurrencesWindow::OccurrencesWindow(OccurrenceSource source, int slot, std::string pattern, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
    , slot_(slot)
    , pattern_(std::move(pattern))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Occurrences"));
}

OccurrencesWindow::~OccurrencesWindow() = default;
