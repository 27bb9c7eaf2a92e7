#include "platform/focus_style.h"

#include "platform/widgets.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <qdrawutil.h>

namespace platform {

namespace {

// WCAG's least contrast for a control's parts against what they lie on.
constexpr double kVisibleMark = 3.0;

// How wide the ring is, and how far inside the button's edge: within the
// frame and its bevel, clear of the caption.
constexpr int kRingWidth = 2;
constexpr int kRingInset = 2;

// The highlight colour where it stands out from the button, whose face the
// style may draw a shade lighter or darker than the scheme's button colour;
// else the highlight made lighter on a dark button or darker on a light
// one until it does; else the button's text colour.
QColor ringColour(const QPalette& palette)
{
    const QColor button = palette.color(QPalette::Button);
    const auto standsOut = [&](const QColor& c) {
        for (const QColor& face : {button, button.lighter(130), button.darker(115)}) {
            if (contrastRatio(c, face) < kVisibleMark)
                return false;
        }
        return true;
    };
    const bool darkButton = contrastRatio(button, Qt::white) > contrastRatio(button, Qt::black);
    QColor colour = palette.color(QPalette::Highlight);
    for (int step = 0; step < 12; ++step) {
        if (standsOut(colour))
            return colour;
        colour = darkButton ? colour.lighter(115) : colour.darker(115);
    }
    return palette.color(QPalette::ButtonText);
}

} // namespace

FocusStyle::FocusStyle(const QString& baseStyleName) : QProxyStyle(baseStyleName) {}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button || !(button->state & State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The button as the style draws it without the focus, which it would
    // mark as it marks the default button; then the ring.
    QStyleOptionButton unfocused(*button);
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    const QRect ring = button->rect.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
    if (ring.width() > 2 * kRingWidth && ring.height() > 2 * kRingWidth)
        qDrawPlainRect(painter, ring, ringColour(button->palette), kRingWidth);
}

void useFocusStyle()
{
    if (qobject_cast<FocusStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new FocusStyle(QApplication::style()->name()));
}

} // namespace platform

#include "moc_focus_style.cpp"
