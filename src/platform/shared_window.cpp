/*
 * Maps each class name to two functions and forwards a lookup to one of them; no window is kept
 * here, and a name must be registered first.
 */
#include "platform/shared_window.h"

#include <map>
#include <stdexcept>

namespace platform {

namespace {

struct WindowClass {
    std::function<QWidget*()> shared;
    std::function<QWidget*()> open;
};

// Built on first use, so it exists whenever the first registration comes.
std::map<QString, WindowClass>& windowClasses()
{
    static std::map<QString, WindowClass> classes;
    return classes;
}

const WindowClass& windowClass(const QString& className)
{
    const auto found = windowClasses().find(className);
    // Thrown rather than answered with nullptr, which from openWindowNamed() means registered but
    // not open.
    if (found == windowClasses().end())
        throw std::logic_error("no window class registered as " + className.toStdString());
    return found->second;
}

} // namespace

void registerSharedWindow(const QString& className, std::function<QWidget*()> shared, std::function<QWidget*()> open)
{
    windowClasses()[className] = {std::move(shared), std::move(open)};
}

QWidget* sharedWindowNamed(const QString& className)
{
    return windowClass(className).shared();
}

QWidget* openWindowNamed(const QString& className)
{
    return windowClass(className).open();
}

} // namespace platform
