/*
 * Starts the application inside the test process and checks which window, default button and
 * focused field it comes up with, then that closing that window ends the event loop with status 0.
 */
#include "mining/window1.h"
#include "support/test_main.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void startUpOpensTheMainWindowOnly();
    void closingTheMainWindowQuitsWithZero();
};

void TestApp::startUpOpensTheMainWindowOnly()
{
    App::instance()->start();
    Window1* w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWidgetList open;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            open << top;
    }
    QCOMPARE(open, QWidgetList{w});
    QVERIFY(w->StartMining->isDefault());
    QCOMPARE(w->focusWidget(), w->EditField1);
}

void TestApp::closingTheMainWindowQuitsWithZero()
{
    QPointer<Window1> w = Window1::shared();
    QWidget other; // another window open at the time closes too
    other.show();
    // Queued so that it runs inside exec(): closing the window before the loop starts would leave
    // exec() with nothing to end it.
    QTimer::singleShot(0, w, [w] { w->close(); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); }); // a hang fails instead of blocking
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!Window1::existing()); // closed, and deleted with it
    QVERIFY(!other.isVisible());
}

ORELODE_TEST_MAIN(TestApp)
#include "tst_app.moc"
