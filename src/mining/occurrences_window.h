#pragma once

#include "mining/occurrence_source.h"

#include <QWidget>

#include <string>

// The occurrences of one slot's string, one row each, with their context on
// both sides and the string aligned in one column (keyword in context).
class OccurrencesWindow : public QWidget {
    Q_OBJECT
public:
    OccurrencesWindow(OccurrenceSource source, int slot, std::string pattern, QWidget* parent = nullptr);
    ~OccurrencesWindow() override;

private:
    OccurrenceSource source_;
    int slot_ = 0;
    std::string pattern_;
};
