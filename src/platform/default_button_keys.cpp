#include "platform/default_button_keys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace platform {

DefaultButtonKeys::DefaultButtonKeys(QWidget* window)
    : QObject(window), window_(window)
{
    window->installEventFilter(this);
}

QPushButton* DefaultButtonKeys::target() const
{
    auto usable = [](QPushButton* b) { return b->isDefault() && b->isVisible() && b->isEnabled(); };
    if (auto* focused = qobject_cast<QPushButton*>(window_->focusWidget()); focused && usable(focused))
        return focused;
    for (QPushButton* b : window_->findChildren<QPushButton*>()) {
        if (usable(b))
            return b;
    }
    return nullptr;
}

bool DefaultButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (returnKey && modifiers == Qt::NoModifier) {
            if (QPushButton* button = target()) {
                button->click();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
