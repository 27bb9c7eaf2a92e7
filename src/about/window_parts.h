#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The small fixed windows of the About box and the self-test window share
// their make-up: plain windows without a bar of their own, labels and bold
// push buttons at given places.

// A fixed-size window with a close box only.
void setUpSmallWindow(QWidget* window, const char* name, const QString& title, QSize size);

// A single-line plain-text label.
QLabel* smallLabel(QWidget* window, const char* name, QRect geometry, const QString& text, Qt::Alignment align,
                   const QFont& font);

// A push button in the bold system font, which a click does not focus.
QPushButton* smallButton(QWidget* window, const char* name, QRect geometry, const QString& caption);

// The system font, plain or bold.
QFont systemFont(bool bold);
