#include "app/app.h"

#include "about/about_box.h"
#include "about/self_test.h"
#include "help/help.h"
#include "menus/menu_bar.h"
#include "mining/window1.h"
#include "platform/shared_window.h"
#include "platform/signal_notifier.h"
#include "update/update_window.h"

#include <QTimer>

#include <csignal>

App::App(int& argc, char** argv)
    : platform::Application(argc, argv)
{
    // Every window class, for the windows that reach one another by name.
    platform::registerSharedWindow<Window1>(QStringLiteral("Window1"));
    platform::registerSharedWindow<Help>(QStringLiteral("Help"));
    platform::registerSharedWindow<AboutBox>(QStringLiteral("AboutBox"));
    platform::registerSharedWindow<selfTest>(QStringLiteral("selfTest"));
    platform::registerSharedWindow<updateWindow>(QStringLiteral("updateWindow"));
}

App::~App()
{
    // The bars' menus are widgets: they must go while the application exists.
    MenuBar1::release();
    MenuBar2::release();
}

App* App::instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

void App::start(const QString& file)
{
    MenuBar1::shared();
    // The application's four menu commands, in this order.
    menuHandlers().add(QStringLiteral("CheckforUpdateCheckNow"), [this] { return _CheckforUpdateCheckNow_Action(); });
    menuHandlers().add(QStringLiteral("HelpShow"), [this] { return _HelpShow_Action(); });
    menuHandlers().add(QStringLiteral("FileOpen"), [this] { return _FileOpen_Action(); });
    menuHandlers().add(QStringLiteral("OrelodeHelpAbout"), [this] { return _OrelodeHelpAbout_Action(); });
    Window1* main = Window1::shared();
    quitOnSignals();
    if (!file.isEmpty()) {
        // Once the event loop runs, so that a file that cannot be read is
        // reported in a message like any other failure.
        QTimer::singleShot(0, main, [main, file] { platform::reportFailures([&] { main->importTextFile(file); }); });
    }
}

void App::quitOnSignals()
{
    if (signalNotifier_)
        return;
    // A logout (SIGHUP), kill (SIGTERM) or Ctrl+C in the terminal (SIGINT)
    // would otherwise end the program at once and lose the strings typed:
    // the main window closes instead, saving them and asking as it does.
    signalNotifier_ = new platform::SignalNotifier({SIGTERM, SIGHUP, SIGINT}, this);
    connect(signalNotifier_, &platform::SignalNotifier::received, this, &platform::requestQuit);
}

namespace {

// Shows a modeless window and brings it to the front.
void bringForward(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

bool App::_CheckforUpdateCheckNow_Action()
{
    bringForward(selfTest::shared());
    return false;
}

bool App::_HelpShow_Action()
{
    bringForward(Help::shared());
    return false;
}

bool App::_OrelodeHelpAbout_Action()
{
    bringForward(AboutBox::shared());
    return false;
}

bool App::_FileOpen_Action()
{
    Window1::shared()->getTextFile();
    return false;
}

#include "moc_app.cpp"
