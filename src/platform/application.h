#pragma once

#include <QApplication>

namespace platform {

// The application object: Qt's, plus the event boundary at which errors that
// no handler caught are reported to the person instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Closes every window (their closing handlers run) and ends the event loop;
// the process then exits with `exitCode`.
void quit(int exitCode);

} // namespace platform
