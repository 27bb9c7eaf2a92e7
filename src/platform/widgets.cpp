#include "platform/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Holds the caption given by nameValueLabel, and marks the label with it.
constexpr char kValueCaption[] = "orelodeValueCaption";

// A label that shows a value reads as its caption and the value together
// ("Hits for search string 1: 12"), as a sighted person reads the caption
// beside it and the number; its text is also its value. The caption is kept
// apart from the label's own accessible name, which stays empty: QLabel then
// tells assistive tools that the name changed whenever setText() changes the
// text, and a reader that has the label in view says the new number.
class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        if (t == QAccessible::Value)
            return label->text();
        if (t == QAccessible::Name) {
            const QString caption = label->property(kValueCaption).toString();
            return label->text().isEmpty() ? caption : QStringLiteral("%1: %2").arg(caption, label->text());
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* valueLabelFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kValueCaption).isValid())
        return new ValueLabelAccessible(label);
    return nullptr;
}

double relativeLuminance(const QColor& colour)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// WCAG's least contrast for text of ordinary size.
constexpr double kReadable = 4.5;

// The colour `control` is drawn on: its own background where it fills it,
// else that of the nearest one beneath it that does, or of its window.
QColor groundOf(const QWidget* control)
{
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    return QApplication::palette().color(QPalette::Window);
}

class TextColourKeeper : public QObject {
public:
    TextColourKeeper(QWidget* control, const QColor& colour) : QObject(control), control_(control), colour_(colour)
    {
        control->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!applying_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        applying_ = true;
        const QPalette::ColorRole role = control_->foregroundRole();
        const QWidget* parent = control_->parentWidget();
        const QPalette scheme = parent ? parent->palette() : QApplication::palette(control_);
        const QColor ground = groundOf(control_);
        QPalette own; // no colour of its own but the text's
        if (contrastRatio(colour_, ground) >= kReadable)
            own.setColor(role, colour_);
        else if (contrastRatio(scheme.color(role), ground) < kReadable)
            own.setColor(role, contrastRatio(Qt::black, ground) >= contrastRatio(Qt::white, ground) ? Qt::black
                                                                                                   : Qt::white);
        control_->setPalette(own);
        applying_ = false;
    }

    QWidget* control_;
    QColor colour_;
    bool applying_ = false;
};

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void keepTextColour(QWidget* control, const QColor& colour)
{
    new TextColourKeeper(control, colour);
}

void nameValueLabel(QLabel* label, const QString& name)
{
    static const bool installed = [] {
        QAccessible::installFactory(valueLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(kValueCaption, name);
    label->setAccessibleName(QString());
    // A label given its text on creation already has Qt's plain interface,
    // made when the text was set: it goes, and the next one asked for is
    // this kind.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made && !dynamic_cast<ValueLabelAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace platform
