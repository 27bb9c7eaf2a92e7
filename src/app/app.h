#pragma once

#include "platform/application.h"

#include <QString>

namespace platform {
class SignalNotifier;
} // namespace platform

// The application object. It keeps no data of its own: it starts the program
// and carries the application's menu commands.
class App : public platform::Application {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    static App* instance();

    // Start-up after the object exists: the application's menu bar, its menu
    // commands, then the main window (the only window opened). A file named
    // here is then loaded into the main window as File > Open would.
    void start(const QString& file = {});

    // Menu commands; each returns false, as the platform expects of them.
    bool _CheckforUpdateCheckNow_Action();
    bool _HelpShow_Action();
    bool _FileOpen_Action();
    bool _OrelodeHelpAbout_Action();

private:
    // From now on SIGTERM, SIGHUP and SIGINT quit as File > Quit does.
    void quitOnSignals();

    platform::SignalNotifier* signalNotifier_ = nullptr;
};
