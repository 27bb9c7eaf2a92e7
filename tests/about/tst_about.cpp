#include "about/about_box.h"
#include "app/addresses.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutAndVersion();
    void buttonsOpenTheConfiguredAddresses();
    void aboutTwiceShowsOneBox();
    void applicationShortcutsWorkWhileInFront();
};

void TestAbout::initTestCase()
{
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
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->StaticText1->text(), QStringLiteral("Orelode"));
    QCOMPARE(about->StaticText1->font().pixelSize(), 30); // points, one to a pixel
    QVERIFY(about->StaticText1->font().bold());
    QCOMPARE(about->StaticText3->text(), QStringLiteral("Version:"));
    QCOMPARE(about->StaticText4->text(), QStringLiteral("7.8.9 (test build)")); // exactly, nothing added
    QCOMPARE(about->StaticText4->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(about->StaticText2->text().split(QLatin1Char('\n')),
             QStringList({"Developed by", "Tobrin", "", "Sr. Beta Tester", "Malvek"}));
    QCOMPARE(about->Kagi->geometry(), QRect(72, 254, 120, 21));
    QCOMPARE(about->Kagi->text(), QStringLiteral("Support Pellmoor"));
    QVERIFY(about->Kagi->isDefault());
    QCOMPARE(about->PushButton1->nextInFocusChain(), about->PushButton2);
}

void TestAbout::buttonsOpenTheConfiguredAddresses()
{
    AboutBox* about = AboutBox::shared();
    fakeDesktop().urls.clear();
    QTest::mouseClick(about->PushButton1, Qt::LeftButton);
    QTest::mouseClick(about->PushButton2, Qt::LeftButton);
    QTest::keyClick(about, Qt::Key_Return); // presses Support Pellmoor
    QCOMPARE(fakeDesktop().urls.size(), 3);
    QCOMPARE(fakeDesktop().urls[0], Addresses::authorMail().toString());
    QVERIFY(fakeDesktop().urls[0].startsWith(QStringLiteral("mailto:")));
    QCOMPARE(fakeDesktop().urls[1], Addresses::website().toString());
    QCOMPARE(QUrl(fakeDesktop().urls[1]).path(), QStringLiteral("/"));
    const QUrl order(fakeDesktop().urls[2]);
    QCOMPARE(order.path(), QStringLiteral("/"));
    QVERIFY(order.query().endsWith(QStringLiteral("&lang=en")));
    QVERIFY(!order.query().startsWith(QLatin1String("lang")));
    QVERIFY(about->isVisible()); // no button closes it
}

void TestAbout::aboutTwiceShowsOneBox()
{
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    int boxes = 0;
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
    QVERIFY(QTest::qWaitForWindowActive(about));
    fakeDesktop().openTitles.clear();
    QTest::keyClick(about, Qt::Key_O, Qt::ControlModifier); // File > Open, served by the application
    QCOMPARE(fakeDesktop().openTitles.size(), 1);
    QTest::keyClick(about, Qt::Key_P, Qt::ControlModifier); // Print Help: nobody serves it here
    QCOMPARE(fakeDesktop().printDialogs, 0);
}

ORELODE_TEST_MAIN(TestAbout)
#include "tst_about.moc"
