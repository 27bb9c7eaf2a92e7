#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The first step of the update check: shows the running version and the
// "Check for Updates" button, which starts the check in the update window.
class selfTest : public QWidget {
    Q_OBJECT
public:
    static selfTest* shared();
    static selfTest* existing();

    selfTest();

    void StaticText2_Open();
    void PushButton1_Action();

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* PushButton1 = nullptr;
};
