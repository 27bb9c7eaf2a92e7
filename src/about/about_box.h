#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The About box: the product's name, the running version, the credits, and
// buttons that hand the author's mail address, the web site and the store's
// order page to the URL launcher. Modeless; none of its buttons closes it.
class AboutBox : public QWidget {
    Q_OBJECT
public:
    static AboutBox* shared();
    static AboutBox* existing();

    AboutBox();

    void PushButton1_Action();
    void PushButton2_Action();
    void StaticText4_Open();
    void Kagi_Action();

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* Kagi = nullptr;
};
