#include "platform/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace platform {

namespace {

// Marks a label named by nameValueLabel.
constexpr char kValueLabel[] = "orelodeValueLabel";

// A label that reads as its name, with its text as the value: as Qt's own
// number displays read.
class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* valueLabelFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kValueLabel).toBool())
        return new ValueLabelAccessible(label);
    return nullptr;
}

} // namespace

void nameValueLabel(QLabel* label, const QString& name)
{
    static const bool installed = [] {
        QAccessible::installFactory(valueLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(kValueLabel, true);
    // A label given its text on creation already has Qt's plain interface,
    // made when the text was set: it goes, and the next one asked for is
    // this kind.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made && !dynamic_cast<ValueLabelAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    label->setAccessibleName(name);
}

} // namespace platform
