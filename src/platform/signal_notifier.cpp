/*
 * Turns Unix signals into Qt signals through a pipe: the handler writes the signal number as one
 * byte, and the event loop then calls readPipe(), which emits received() outside the handler. A
 * signal handler gets no object to work with, so the write end stands in a file-wide atomic, where
 * -1 means no notifier exists.
 */
#include "platform/signal_notifier.h"

#include "core/error.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<int> pipeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = pipeWriteEnd.load();
    if (fd >= 0) {
        // A full pipe drops the byte: signals already waiting say enough.
        const auto byte = static_cast<unsigned char>(signalNumber);
        const ssize_t written = ::write(fd, &byte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

} // namespace

SignalNotifier::SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
{
    if (pipeWriteEnd.load() >= 0)
        qFatal("only one SignalNotifier may exist at a time");
    int ends[2];
    // Non-blocking, so that the handler never waits on a full pipe and readPipe()'s loop ends at
    // an empty one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw orelode::Error(QStringLiteral("Cannot prepare for signals: %1.").arg(qt_error_string(errno)));
    readEnd_ = ends[0];
    pipeWriteEnd.store(ends[1]);
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalNotifier::readPipe);

    // Installed last: a signal arriving at once already finds the pipe ready.
    for (const int number : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART; // system calls interrupted go on
        struct sigaction before {};
        if (::sigaction(number, &action, &before) == 0)
            previous_.emplace_back(number, before);
    }
}

SignalNotifier::~SignalNotifier()
{
    // The earlier actions return before the pipe closes, so later signals no longer reach
    // onSignal().
    for (const auto& [number, before] : previous_)
        ::sigaction(number, &before, nullptr);
    const int writeEnd = pipeWriteEnd.exchange(-1);
    ::close(writeEnd);
    ::close(readEnd_);
}

void SignalNotifier::readPipe()
{
    unsigned char numbers[64];
    ssize_t n = 0;
    while ((n = ::read(readEnd_, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit received(numbers[i]);
    }
}

} // namespace platform

#include "moc_signal_notifier.cpp"
