#include "platform/application.h"

#include "core/error.h"
#include "platform/desktop.h"
#include "platform/focus_style.h"
#include "platform/fonts.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <new>

namespace platform {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("orelode"));
    // No display name: Qt would append it to every title bar
    // ("Help — Orelode"), and the titles are to read exactly as set.
    setApplicationVersion(builtVersion().shortVersion);
    // The windows are laid out to the point for one user-interface face and
    // size; a desktop's own choice (wider, larger) would cut their captions.
    setFont(sansFont(kSystemFontPixels, false));
    // The focused button stands out from the default one.
    useFocusStyle();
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
    } catch (const orelode::Error& e) {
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

namespace {

QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void setMainWindow(QWidget* window)
{
    mainWindow() = window;
}

void requestQuit()
{
    // A hidden main window has been closed and only waits to be deleted.
    if (QWidget* main = mainWindow(); main && !main->isHidden())
        main->close();
    else
        QCoreApplication::quit();
}

} // namespace platform

#include "moc_application.cpp"
