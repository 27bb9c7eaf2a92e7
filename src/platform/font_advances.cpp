/*
 * Supplies character widths to the line breaker a page at a time, measured from a copy of the font
 * with kerning off.
 */
#include "platform/font_advances.h"

#include <QFontMetricsF>
#include <QString>

namespace platform {

orelode::AdvanceTable::PageSource fontAdvanceSource(const QFont& font)
{
    QFont unkerned(font);
    unkerned.setKerning(false);
    // The font is captured by value, so the source stays usable after the caller's font is gone.
    return [unkerned](char32_t first, std::span<double, orelode::AdvanceTable::kPageSize> advances) {
        const QFontMetricsF metrics(unkerned);
        for (std::size_t i = 0; i < advances.size(); ++i) {
            const char32_t cp = first + char32_t(i);
            // Surrogates never come out of UTF-8; they take no room.
            advances[i] = (cp >= 0xD800 && cp <= 0xDFFF) ? 0.0 : metrics.horizontalAdvance(QString::fromUcs4(&cp, 1));
        }
    };
}

std::shared_ptr<const orelode::AdvanceTable> fontAdvanceTable(const QFont& font)
{
    return std::make_unique<orelode::AdvanceTable>(fontAdvanceSource(font));
}

} // namespace platform
