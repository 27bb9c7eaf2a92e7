#include "about/window_parts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

void setUpSmallWindow(QWidget* window, const char* name, const QString& title, QSize size)
{
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint);
    window->setFixedSize(size);
}

QLabel* smallLabel(QWidget* window, const char* name, QRect geometry, const QString& text, Qt::Alignment align,
                   const QFont& font)
{
    auto* label = new QLabel(text, window);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    return label;
}

QPushButton* smallButton(QWidget* window, const char* name, QRect geometry, const QString& caption)
{
    auto* button = new QPushButton(caption, window);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(systemFont(true));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QFont systemFont(bool bold)
{
    QFont f = QApplication::font();
    f.setBold(bold);
    return f;
}
