#pragma once

#include "platform/application.h"
#include "platform/menu_handlers.h"

// The application object. It keeps no data of its own: it starts the program,
// carries the application's menu commands and routes every menu command by
// its item name.
class App : public platform::Application {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    static App* instance();

    // Start-up after the object exists: the application's menu commands are
    // registered, then the main window opens (and only it).
    void start();

    // Carries out the menu command named `itemName`: the frontmost window's
    // handler if that window registered one, else the application's. Returns
    // false when nobody serves the command, which then does nothing.
    bool dispatchMenuCommand(const QString& itemName);

    platform::MenuHandlers& menuHandlers() { return menuHandlers_; }

private:
    void registerMenuHandlers();

    platform::MenuHandlers menuHandlers_;
};
