#include "platform/application.h"

#include "platform/desktop.h"
#include "platform/platform_error.h"

#include <QIcon>
#include <QWidget>

#include <new>

namespace platform {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("orelode"));
    setApplicationDisplayName(QStringLiteral("Orelode"));
    setApplicationVersion(builtVersion().shortVersion);
    setDesktopFileName(QStringLiteral("org.orelode.Orelode"));
    QIcon icon;
    for (const int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/orelode-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
}

namespace {

// Tells the person about the exception being handled.
void reportCurrentException()
{
    try {
        throw;
    } catch (const PlatformError& e) {
        desktop().reportError(e.message());
    } catch (const std::bad_alloc&) {
        desktop().reportError(QCoreApplication::translate("platform", "There is not enough memory to finish this command."));
    } catch (const std::exception& e) {
        desktop().reportError(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

void reportFailures(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception&) {
        reportCurrentException();
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // The handler that threw has already been left; what remains is telling
    // the person. The event counts as handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception&) {
        reportCurrentException();
    }
    return true;
}

bool Application::dispatchMenuCommand(const QString& itemName)
{
    if (auto* target = dynamic_cast<MenuCommandTarget*>(activeWindow());
        target && target->menuHandlers().invoke(itemName))
        return true;
    return menuHandlers_.invoke(itemName);
}

void quit(int exitCode)
{
    QApplication::closeAllWindows();
    QCoreApplication::exit(exitCode);
}

} // namespace platform
