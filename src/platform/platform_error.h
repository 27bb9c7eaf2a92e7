#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// A failure of the platform: a file that cannot be created, opened, read or
// written, a folder that cannot be had. Handlers let it propagate; the
// application reports its message at the event boundary and keeps running.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }

    // The readable message: what failed, on which path, and why.
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace platform
