#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace platform {

// The text area of the main window and of the Help window: black text on
// white, wrapped at its width, spelling checked, Tab moving on to the next
// control. It answers in the terms the windows work in: the raw text, UTF-16
// offsets into it and line numbers that count wrapped lines, from 0.
class PlainTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextArea(QWidget* parent = nullptr);

    // The whole text as it holds it, paragraph breaks as "\n": no-break
    // spaces and every other character stay as typed, and an offset into it
    // is the same offset into the text area.
    QString rawText() const;

    // The number (from 0) of the line that holds UTF-16 offset `offset`,
    // counting wrapped lines; exact even before the text area was shown.
    int lineAt(int offset);

    // The number (from 0) of the line shown at the top, counting wrapped
    // lines.
    int scrollPosition();
    // Brings line `line` to the top, or as near as the text's range allows.
    void setScrollPosition(int line);

    // On by default: the vertical scroll bar is always there, so the text's
    // width, and with it every line number of wrapped text, never changes as
    // the text grows. Off, it shows only when the text is longer than the
    // text area.
    void setScrollBarAlwaysShown(bool always);
    bool scrollBarAlwaysShown() const;

    // Off by default. On, the text area scrolls on past the end until the
    // last line stands at the top.
    void setScrollsPastEnd(bool past);
    bool scrollsPastEnd() const;

    // Selects [start, end) with the insertion point at `start`: the text area
    // then has no reason to scroll away from a line just brought into view.
    void selectBackwards(int start, int end);
};

} // namespace platform
