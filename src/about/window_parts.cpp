/*
 * Makes the windows, labels and buttons that the About box and the self-test window are built
 * from. Labels and buttons are children of the window passed in, which deletes them, so callers
 * keep plain pointers.
 */
#include "about/window_parts.h"

#include "platform/fitting_label.h"
#include "platform/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

void setUpSmallWindow(QWidget* window, const char* name, const QString& title, QSize size)
{
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(title);
    // CustomizeWindowHint drops the default title bar controls, so just those listed remain,
    // without minimize or maximize.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint);
    window->setFixedSize(size);
}

QLabel* smallLabel(QWidget* window, const char* name, QRect geometry, const QString& text, Qt::Alignment align,
                   const QFont& font)
{
    auto* label = new platform::FittingLabel(text, window);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(align | Qt::AlignVCenter);
    // Keeps Qt from guessing rich text, so a "<" in a text shows as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    platform::keepTextColour(label, Qt::black);
    return label;
}

QPushButton* smallButton(QWidget* window, const char* name, QRect geometry, const QString& caption)
{
    auto* button = new platform::FittingButton(caption, window);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(systemFont(true));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QFont systemFont(bool bold)
{
    // A copy: making it bold leaves the application's own font unchanged.
    QFont f = QApplication::font();
    f.setBold(bold);
    return f;
}
