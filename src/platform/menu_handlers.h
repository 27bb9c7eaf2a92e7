#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace platform {

// Menu command handlers registered under menu item names. A handler takes no
// argument and returns whether it handled the command.
class MenuHandlers {
public:
    using Handler = std::function<bool()>;

    // Registers `handler` for `itemName`, replacing an earlier one.
    void add(const QString& itemName, Handler handler);
    bool contains(const QString& itemName) const;
    // Item names in the order they were first registered.
    std::vector<QString> names() const;
    // Runs the handler for `itemName` and returns true; false when none is
    // registered. What the handler itself returns is not looked at.
    bool invoke(const QString& itemName) const;

private:
    const Handler* find(const QString& itemName) const;

    std::vector<std::pair<QString, Handler>> handlers_;
};

// A window that serves some menu commands itself.
class MenuCommandTarget {
public:
    virtual ~MenuCommandTarget() = default;
    MenuHandlers& menuHandlers() { return handlers_; }

private:
    MenuHandlers handlers_;
};

} // namespace platform
