#include "platform/secondary_window.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

namespace platform {

namespace {

// Marks a window made by makeSecondaryWindow with its role.
constexpr char kSecondaryRole[] = "orelodeSecondaryRole";

QAccessibleInterface* secondaryWindowFactory(const QString&, QObject* object)
{
    auto* window = qobject_cast<QWidget*>(object);
    if (!window || !window->isWindow())
        return nullptr;
    const QVariant role = window->property(kSecondaryRole);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(window, QAccessible::Role(role.toInt()));
}

} // namespace

void makeSecondaryWindow(QWidget* window, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(secondaryWindowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(kSecondaryRole, int(role));
    // An interface made before the mark would keep the plain role: it goes,
    // and the next one asked for is made with the role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(window);
        made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Esc, and the platform's Close keys with Ctrl+W among them: one
    // shortcut per key, as two on one key would each be ambiguous.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    keys += QKeySequence(Qt::CTRL | Qt::Key_W);
    QList<QKeySequence> made;
    for (const QKeySequence& key : keys) {
        if (key.isEmpty() || made.contains(key))
            continue;
        made += key;
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace platform
