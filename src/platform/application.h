#pragma once

#include "platform/menu_handlers.h"

#include <QApplication>

#include <functional>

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

// Runs a command and reports a platform failure (or exhausted memory) it
// raises to the person; the program goes on. Every place where a command
// starts (a menu command, a dropped file, a window opening) runs it through
// here: Qt is not built to be unwound through, so a failure must not travel
// through Qt's frames to the event loop. Application::notify still catches
// what escapes anywhere else, as a last resort.
void reportFailures(const std::function<void()>& command);

// Closes every window (their closing handlers run) and ends the event loop;
// the process then exits with `exitCode`.
void quit(int exitCode);

// The window whose closing ends the program: its closing handler saves what
// must be kept and quits. Set by that window as it is made.
void setMainWindow(QWidget* window);

// What the Quit command and the quit signals do: close the main window, which
// ends the program (or, asking, may keep it running); with no main window
// open, end the event loop.
void requestQuit();

} // namespace platform
