#pragma once

#include "core/line_breaker.h"

#include <QFont>

#include <memory>

namespace platform {

// The advances of `font`'s characters for the line breaker: each code point
// measured alone with QFontMetricsF, kerning off, so that a line the breaker
// makes fits its width when Qt draws it. A page is measured on the thread
// that first needs it (under the table's lock), with metrics made there.
orelode::AdvanceTable::PageSource fontAdvanceSource(const QFont& font);
std::shared_ptr<const orelode::AdvanceTable> fontAdvanceTable(const QFont& font);

} // namespace platform
