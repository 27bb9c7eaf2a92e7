#include "app/app.h"

#include "mining/window1.h"

App::App(int& argc, char** argv)
    : platform::Application(argc, argv)
{
}

App* App::instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

void App::start()
{
    registerMenuHandlers();
    Window1::shared();
}

void App::registerMenuHandlers()
{
    // Commands of features not built yet are simply not registered.
}

bool App::dispatchMenuCommand(const QString& itemName)
{
    if (auto* target = dynamic_cast<platform::MenuCommandTarget*>(activeWindow());
        target && target->menuHandlers().invoke(itemName))
        return true;
    return menuHandlers_.invoke(itemName);
}
