#pragma once

#include <QString>

#include <stdexcept>

namespace orelode {

// A failure outside the program's control: a file that cannot be created,
// opened, read or written, a folder that cannot be had. Handlers let it
// propagate; the application reports its message where the command started
// and keeps running.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }

    // The readable message: what failed, on which path, and why.
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace orelode
