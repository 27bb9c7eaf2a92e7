#pragma once

#include <QLabel>

namespace platform {

// A single-line label that always shows its whole text: when the text is
// wider than the label (a count of ten or more digits in a narrow cell), it
// is drawn in a smaller size of the label's font, just small enough to fit.
// Its geometry, font and text stay what they were set to.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The font the text is drawn in now: font(), or a smaller size of it.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
