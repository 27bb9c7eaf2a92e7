#include "platform/fonts.h"

#include <QStringList>

namespace platform {

QFont sansFont(int pixelSize, bool bold)
{
    // Liberation Sans (fonts-liberation2) has Arial's metrics.
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace platform
