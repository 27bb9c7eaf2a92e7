#pragma once

#include "mining/window1.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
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

// Right-clicks `control`, chooses the entry named `entry` in the menu that
// opens and returns the menu's entries as shown ("-" for a separator, no
// mnemonics or shortcuts).
inline QStringList chooseFromMenuOf(QWidget* control, const QString& entry)
{
    QStringList offered;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                offered << (a->isSeparator() ? QStringLiteral("-")
                                             : a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
            if (QAction* chosen = menu->findChild<QAction*>(entry))
                chosen->trigger();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(control, &click);
    return offered;
}
