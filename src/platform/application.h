#pragma once

#include "platform/menu_handlers.h"

#include <QApplication>

namespace platform {

// The application object: Qt's, plus the event boundary at which errors that
// no handler caught are reported to the person instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The application's own menu command handlers.
    MenuHandlers& menuHandlers() { return menuHandlers_; }

    // Carries out the menu command named `itemName`: the frontmost window's
    // handler if that window registered one, else the application's. Returns
    // false when nobody serves the command, which then does nothing.
    bool dispatchMenuCommand(const QString& itemName);

private:
    MenuHandlers menuHandlers_;
};

// Closes every window (their closing handlers run) and ends the event loop;
// the process then exits with `exitCode`.
void quit(int exitCode);

} // namespace platform
