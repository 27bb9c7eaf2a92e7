#pragma once

#include "mining/window1.h"

#include <QPushButton>
#include <QStringList>

// The main window's buttons that are default buttons now, in the order of
// creation.
inline QStringList defaultButtons(Window1* w)
{
    QStringList on;
    for (QPushButton* b : {w->StartMining, w->Reset, w->StartAdHoc, w->ClearHits, w->Find, w->FindAgain, w->Up,
                           w->Down}) {
        if (b->isDefault())
            on << b->objectName();
    }
    return on;
}
