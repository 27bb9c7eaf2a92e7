#pragma once

class QPlainTextEdit;
class QWidget;

// File > Print Help, from the main window or the Help window alike: asks for
// a printer, then prints the Help window's text (opening the window when none
// is open) with "page N" and the moment of the command at the foot of every
// page. Closes the Help window in every case. Returns true.
bool printHelp(QWidget* parent);
