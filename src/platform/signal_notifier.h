#pragma once

#include <QObject>

#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace platform {

// Delivers POSIX signals (SIGTERM and the like) on the event loop. The
// handler only writes the signal's number into a pipe, which is about all a
// signal handler may safely do; the event loop reads it and emits
// received(). One instance at a time; when it goes, the signals are handled
// as they were before.
class SignalNotifier : public QObject {
    Q_OBJECT
public:
    // Throws orelode::Error when the pipe cannot be made.
    explicit SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalNotifier() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::pair<int, struct sigaction>> previous_;
};

} // namespace platform
