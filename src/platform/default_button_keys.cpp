/*
 * Makes Return and Enter click a window's default button by means of event filters. The filter on
 * the window handles presses that reach the window itself; passReturnFrom() adds a temporary one
 * on a text area and its viewport. A non-null passingArea_ marks that mode, which ends in
 * stopPassingReturn() or with the area's destruction. Both paths lead to pressDefault(), which
 * clicks whatever target() finds at that moment.
 */
#include "platform/default_button_keys.h"

#include "platform/text_area.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <utility>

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

namespace {

bool isReturn(const QKeyEvent* key)
{
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that bit is masked out; Shift+Return still
    // does not count.
    return returnKey && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A modifier pressed alone only begins a combination, so it does not end the passing; the key that
// follows decides.
bool isModifierOnly(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return true;
    default:
        return false;
    }
}

} // namespace

bool DefaultButtonKeys::pressDefault()
{
    if (QPushButton* button = target()) {
        button->click();
        return true;
    }
    return false;
}

void DefaultButtonKeys::passReturnFrom(TextArea* area)
{
    // Drops the previous area's filters and connections, so a repeated call does not connect the
    // same area twice.
    stopPassingReturn();
    passingArea_ = area;
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    // Call passReturnFrom() after making the selection: a later change ends the passing, even one
    // made by code.
    connect(area, &TextArea::selectionChanged, this, &DefaultButtonKeys::stopPassingReturn);
    // Going away, the area takes its filters along; only the pointer is left.
    connect(area, &QObject::destroyed, this, [this] { passingArea_ = nullptr; });
}

void DefaultButtonKeys::stopPassingReturn()
{
    // The pointer is cleared before the cleanup, which makes a second call do nothing.
    if (TextArea* area = std::exchange(passingArea_, nullptr)) {
        area->removeEventFilter(this);
        area->viewport()->removeEventFilter(this);
        disconnect(area, nullptr, this, nullptr);
    }
}

bool DefaultButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (passingArea_ && (watched == passingArea_ || watched == passingArea_->viewport())) {
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isReturn(key)) {
                // A button that selects anew (Find) passes Return on again.
                pressDefault();
                return true;
            }
            if (!isModifierOnly(key))
                stopPassingReturn();
        } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                   || type == QEvent::InputMethod || type == QEvent::Drop) {
            stopPassingReturn();
        }
        // The event still reaches the area, so the key or click that ends the passing keeps its
        // ordinary effect.
        return false;
    }
    // With no usable button this returns false, and the window handles the key itself.
    if (watched == window_ && type == QEvent::KeyPress && isReturn(static_cast<QKeyEvent*>(event)))
        return pressDefault();
    return QObject::eventFilter(watched, event);
}

} // namespace platform

#include "moc_default_button_keys.cpp"
