/*
 * Keeps the handlers in a vector searched from the front by exact name; contains() and invoke()
 * both go through find().
 */
#include "platform/menu_handlers.h"

namespace platform {

void MenuHandlers::add(const QString& itemName, Handler handler)
{
    for (auto& [name, h] : handlers_) {
        if (name == itemName) {
            // Replaced in place, so the name keeps its position: adding A, B and then A again
            // still lists A, B.
            h = std::move(handler);
            return;
        }
    }
    handlers_.emplace_back(itemName, std::move(handler));
}

// The pointer leads into handlers_, and a later add() may move the entries.
const MenuHandlers::Handler* MenuHandlers::find(const QString& itemName) const
{
    for (const auto& [name, h] : handlers_) {
        if (name == itemName)
            return &h;
    }
    return nullptr;
}

bool MenuHandlers::contains(const QString& itemName) const
{
    return find(itemName) != nullptr;
}

std::vector<QString> MenuHandlers::names() const
{
    std::vector<QString> result;
    result.reserve(handlers_.size());
    for (const auto& entry : handlers_)
        result.push_back(entry.first);
    return result;
}

bool MenuHandlers::invoke(const QString& itemName) const
{
    const Handler* h = find(itemName);
    if (!h)
        return false;
    (*h)();
    return true;
}

} // namespace platform
