#pragma once

#include <QObject>

class QPushButton;
class QWidget;

namespace platform {

class TextArea;

// Return and Enter press the window's default button, as they do in a dialog.
// Qt gives this only to QDialog; the main window and the other plain windows
// install this filter. It sees a key only when the focused control did not
// use it, so the multi-line text area keeps Return for its line breaks.
class DefaultButtonKeys : public QObject {
    Q_OBJECT
public:
    explicit DefaultButtonKeys(QWidget* window);

    // The button Return presses now: the focused button if it is a default
    // button, else the first default button in creation order; or none.
    QPushButton* target() const;

    // Until the person does anything else in `area` (another key, a click,
    // a change of its selection), Return and Enter there press the default
    // button, or do nothing when there is none, instead of replacing the
    // selection just made with a line break.
    void passReturnFrom(TextArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressDefault();
    void stopPassingReturn();

    QWidget* window_;
    TextArea* passingArea_ = nullptr;
};

} // namespace platform
