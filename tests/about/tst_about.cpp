/*
 * Checks the about box and, for the keys that close it, the self test window, in a started
 * application whose fake desktop records opened addresses, messages and beeps. initTestCase sets
 * the version text and starts the application once; the tests then open windows by menu command or
 * through AboutBox::shared. The fake desktop and the address configuration are shared by all the
 * tests, so they clear the lists they compare and take back a configuration they set.
 */
#include "about/about_box.h"
#include "about/self_test.h"
#include "platform/addresses.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

// Lets a column of test data hold a Configuration, for addColumn and QFETCH below.
Q_DECLARE_METATYPE(Addresses::Configuration)

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutAndVersion();
    // Qt Test calls the function ending in _data first, then runs the test once for each row it
    // added.
    void buttons_data();
    void buttons();
    void returnPressesSupportPellmoor();
    void aboutTwiceShowsOneBox();
    void applicationShortcutsWorkWhileInFront();
    void closesWithEscAndCtrlW_data();
    void closesWithEscAndCtrlW();
};

void TestAbout::initTestCase()
{
    // Set before a box is built: two tests look for exactly this text in StaticText4.
    fakeDesktop().versionInfo.longVersion = QStringLiteral("7.8.9 (test build)");
    App::instance()->start();
}

void TestAbout::layoutAndVersion()
{
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    AboutBox* about = AboutBox::existing();
    QVERIFY(about);
    QCOMPARE(about->windowTitle(), QStringLiteral("About..."));
    QCOMPARE(about->size(), QSize(264, 295));
    // Equal least and greatest sizes mean that the box cannot be resized.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->StaticText1->text(), QStringLiteral("Orelode"));
    QCOMPARE(about->StaticText1->font().pixelSize(), 30); // points, one to a pixel
    QVERIFY(about->StaticText1->font().bold());
    QCOMPARE(about->StaticText3->text(), QStringLiteral("Version:"));
    QCOMPARE(about->StaticText4->text(), QStringLiteral("7.8.9 (test build)")); // exactly, nothing added
    QCOMPARE(about->StaticText4->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Compared line by line; the empty third entry is the blank line between the two credits.
    QCOMPARE(about->StaticText2->text().split(QLatin1Char('\n')),
             QStringList({"Developed by", "Tobrin", "", "Sr. Beta Tester", "Malvek"}));
    QCOMPARE(about->Kagi->geometry(), QRect(72, 254, 120, 21));
    QCOMPARE(about->Kagi->text(), QStringLiteral("Support Pellmoor"));
    QVERIFY(about->Kagi->isDefault());
    QCOMPARE(about->PushButton1->nextInFocusChain(), about->PushButton2);
}

void TestAbout::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Addresses::Configuration>("configuration");
    QTest::addColumn<QString>("url");     // empty: nothing opened
    QTest::addColumn<QString>("message"); // empty: nothing said

    // Filled by position: web site, two entries these rows do not depend on, mail address, store
    // and the store's code.
    const Addresses::Configuration real{QStringLiteral("https://www.pellmoor.net/"), {}, {},
                                        QStringLiteral("mailto:tobrin@pellmoor.net"),
                                        QStringLiteral("https://store.pellmoor.net/"), QStringLiteral("ORELODE1")};
    // Addresses in the domains reserved for examples are to count as not configured: the rows that
    // use them expect the same messages as those with an empty configuration.
    const Addresses::Configuration examples{QStringLiteral("https://www.pellmoor.example/"), {}, {},
                                            QStringLiteral("mailto:tobrin@pellmoor.example"),
                                            QStringLiteral("https://store.example.com/"), QStringLiteral("ORELODE1")};
    const Addresses::Configuration empty{};
    const QString noMail = QStringLiteral(
        "This copy of Orelode was built without the author's mail address, so it cannot open a message to the author.");
    const QString noSite =
        QStringLiteral("This copy of Orelode was built without the address of its web site, so it cannot open it.");
    const QString noStore =
        QStringLiteral("This copy of Orelode was built without the address of its store, so it cannot open the order page.");

    QTest::newRow("Email Author") << "PushButton1" << real << "mailto:tobrin@pellmoor.net" << QString();
    QTest::newRow("Visit Web Site") << "PushButton2" << real << "https://www.pellmoor.net/" << QString();
    // The expected address is the store's, then "?", the code ORELODE1 and "&lang=en".
    QTest::newRow("Support Pellmoor") << "Kagi" << real << "https://store.pellmoor.net/?ORELODE1&lang=en" << QString();
    QTest::newRow("Email Author, example domain") << "PushButton1" << examples << QString() << noMail;
    QTest::newRow("Visit Web Site, example domain") << "PushButton2" << examples << QString() << noSite;
    QTest::newRow("Support Pellmoor, example domain") << "Kagi" << examples << QString() << noStore;
    QTest::newRow("Email Author, empty") << "PushButton1" << empty << QString() << noMail;
    QTest::newRow("Visit Web Site, empty") << "PushButton2" << empty << QString() << noSite;
    QTest::newRow("Support Pellmoor, empty") << "Kagi" << empty << QString() << noStore;
}

void TestAbout::buttons()
{
    QFETCH(QString, button);
    QFETCH(Addresses::Configuration, configuration);
    QFETCH(QString, url);
    QFETCH(QString, message);
    AboutBox* about = AboutBox::shared();
    auto* pressed = about->findChild<QPushButton*>(button);
    QVERIFY(pressed);
    // The records outlive a row, so what the row before left in them would be compared too.
    fakeDesktop().urls.clear();
    fakeDesktop().messages.clear();
    fakeDesktop().beeps = 0;

    Addresses::setConfiguration(&configuration);
    QTest::mouseClick(pressed, Qt::LeftButton);
    // Taken back before the checks: a QCOMPARE that fails returns from the function, and the
    // pointer would be left aimed at a local variable that is gone.
    Addresses::setConfiguration(nullptr);

    // An empty column stands for an empty list, so a row that expects no address also fails when
    // one is opened. "Visit Web Site, empty" wants no address, one message and one beep.
    QCOMPARE(fakeDesktop().urls, url.isEmpty() ? QStringList() : QStringList{url});
    QCOMPARE(fakeDesktop().messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(fakeDesktop().beeps, message.isEmpty() ? 0 : 1);
    QVERIFY(about->isVisible()); // no button closes it
}

void TestAbout::returnPressesSupportPellmoor()
{
    // Only the store and its code are filled, so the address expected below cannot come from the
    // mail or web site button.
    const Addresses::Configuration real{{}, {}, {}, {}, QStringLiteral("https://store.pellmoor.net/"),
                                        QStringLiteral("ORELODE1")};
    Addresses::setConfiguration(&real);
    AboutBox* about = AboutBox::shared();
    fakeDesktop().urls.clear();
    // Sent to the box and not to a button, so the box itself has to find its default button, which
    // layoutAndVersion checks is Kagi.
    QTest::keyClick(about, Qt::Key_Return);
    Addresses::setConfiguration(nullptr);
    QCOMPARE(fakeDesktop().urls, QStringList{QStringLiteral("https://store.pellmoor.net/?ORELODE1&lang=en")});
}

void TestAbout::aboutTwiceShowsOneBox()
{
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    int boxes = 0;
    // Only visible boxes are counted, each adding 1, so a closed one that is not deleted yet does
    // not matter.
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<AboutBox*>(w) && w->isVisible();
    QCOMPARE(boxes, 1);
    // Closed and opened again: built afresh.
    AboutBox::existing()->close();
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    QVERIFY(AboutBox::existing());
    QCOMPARE(AboutBox::existing()->StaticText4->text(), QStringLiteral("7.8.9 (test build)"));
}

void TestAbout::applicationShortcutsWorkWhileInFront()
{
    AboutBox* about = AboutBox::shared();
    about->activateWindow();
    // Shortcuts are matched against the active window, so the keys have to wait until the box is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(about));
    fakeDesktop().openTitles.clear();
    QTest::keyClick(about, Qt::Key_O, Qt::ControlModifier); // File > Open, served by the application
    QCOMPARE(fakeDesktop().openTitles.size(), 1);
    QTest::keyClick(about, Qt::Key_P, Qt::ControlModifier); // Print Help: nobody serves it here
    // Not set to 0 beforehand, so it also has to be 0 from the tests that ran earlier.
    QCOMPARE(fakeDesktop().printDialogs, 0);
}

void TestAbout::closesWithEscAndCtrlW_data()
{
    QTest::addColumn<QString>("command"); // the menu command that opens the window
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("onButton"); // the focus on a button rather than on the window

    const QKeySequence esc(Qt::Key_Escape);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    QTest::newRow("About, Esc") << "OrelodeHelpAbout" << esc << false;
    QTest::newRow("About, Ctrl+W") << "OrelodeHelpAbout" << ctrlW << false;
    // A focused button gets the key before its window does; this row and the last one check that
    // it lets the key through.
    QTest::newRow("About, Esc on a button") << "OrelodeHelpAbout" << esc << true;
    QTest::newRow("self test, Esc") << "CheckforUpdateCheckNow" << esc << false;
    QTest::newRow("self test, Ctrl+W") << "CheckforUpdateCheckNow" << ctrlW << false;
    QTest::newRow("self test, Ctrl+W on its button") << "CheckforUpdateCheckNow" << ctrlW << true;
}

// Both are dialogs to a screen reader, and close as one.
void TestAbout::closesWithEscAndCtrlW()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    QFETCH(bool, onButton);
    App::instance()->dispatchMenuCommand(command);
    // Any command but the about one is taken to open the self test window. The cast gives both
    // branches one type, as neither window's pointer converts to the other's.
    QWidget* window = command == QLatin1String("OrelodeHelpAbout") ? static_cast<QWidget*>(AboutBox::existing())
                                                                    : selfTest::existing();
    QVERIFY(window && window->isVisible());
    window->activateWindow();
    // Needed before the focus is set: hasFocus is false for a widget in a window that is not
    // active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Dialog);
    QWidget* focus = window;
    if (onButton) {
        // Whichever button is found first will do, as the row asks just for the focus to be on
        // one.
        focus = window->findChild<QPushButton*>();
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(focus->hasFocus());
    }
    QTest::keySequence(focus, key);
    QVERIFY(!window->isVisible());
}

ORELODE_TEST_MAIN(TestAbout)
#include "tst_about.moc"
