#pragma once

#include <QLabel>
#include <QPushButton>

namespace platform {

// A label that always shows its whole text: when the text is wider or taller
// than the label (a count of ten or more digits in a narrow cell, a caption
// in a desktop's wider font), it is drawn in a smaller size of the label's
// font, just small enough to fit. Its geometry, font and text stay what they
// were set to. A text of several lines fits line by line; a word-wrapped one
// is left to wrap.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The font the text is drawn in now: font(), or a smaller size of it.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A push button that always shows its whole caption, as FittingLabel does:
// the caption is drawn in a smaller size of the button's font where the
// style leaves it too little room at the button's size.
class FittingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The font the caption is drawn in now: font(), or a smaller size of it.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
