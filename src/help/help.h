#pragma once

#include "platform/menu_handlers.h"
#include "platform/plain_text_area.h"

#include <QMainWindow>

// The Help window: the user documentation in an editable text area, with the
// Help window's own menu bar. One at a time; closing it discards any edits.
class Help : public QMainWindow, public platform::MenuCommandTarget {
    Q_OBJECT
public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 348;

    // The open Help window, or a new one (shown) when none is open.
    static Help* shared();
    // The Help window if one is open, else nullptr.
    static Help* existing();

    Help();

    // Set-up, in the order the window runs it.
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void AddMenuHandlers();

    // The text area that holds the help text.
    platform::PlainTextArea* TextArea1() const;

    // File > Print Help while this window is frontmost.
    bool _FilePrintHelp_Action();

private:
    QWidget* content_ = nullptr;
};
