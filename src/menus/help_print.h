#pragma once

class QWidget;

// File > Print Help, from the main window or the Help window alike: asks for
// a printer, then prints the text of the Help window's text area "TextArea1"
// (the window reached by its class name "Help", and opened when none is
// open) with "page N" and the moment of the command at the foot of every
// page. Closes the Help window in every case. Returns true.
bool printHelp(QWidget* parent);
