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
    const bool made = window->property(kSecondaryRole).isValid();
    window->setProperty(kSecondaryRole, int(role));
    // An interface made before the mark would keep the plain role: it goes,
    // and the next one asked for is made with the role.
    if (QAccessibleInterface* before = QAccessible::queryAccessibleInterface(window);
        before && before->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
    // A second call changes the role only: a second shortcut on a key would
    // make both ambiguous, and the key would close nothing.
    if (made)
        return;
    // Esc, and the platform's Close keys with Ctrl+W among them: one
    // shortcut per key, as two on one key would each be ambiguous.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    keys += QKeySequence(Qt::CTRL | Qt::Key_W);
    QList<QKeySequence> taken;
    for (const QKeySequence& key : keys) {
        if (key.isEmpty() || taken.contains(key))
            continue;
        taken += key;
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace platform
