#pragma once

#include <QColor>
#include <QWidget>

namespace platform {

// A one-point rule in a colour of its own, horizontal or vertical, drawn over
// whatever lies beneath it. It takes no mouse input.
class Line : public QWidget {
    Q_OBJECT
public:
    // From (x1, y1) to (x2, y2), both ends included, in the parent's coordinates.
    Line(QWidget* parent, int x1, int y1, int x2, int y2, const QColor& colour);

    QColor colour() const { return colour_; }

    // Keeps the line above every other child of its parent from now on, also
    // above one that raises itself later: a scroll area raises its scroll
    // bars each time it lays them out, and a rule over it would go under.
    void stayOnTop();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchSibling(QObject* sibling);

    QColor colour_;
    bool onTop_ = false;
};

} // namespace platform
