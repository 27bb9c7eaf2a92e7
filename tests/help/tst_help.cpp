/*
 * Checks the built-in help text as a string, then drives the Help window that shows it. The tests
 * reach that window by the HelpShow command, by F1 in the main window, or by Help::shared(), which
 * gives a window even when none is open; Help::existing() only looks and gives null when there is
 * none. The window is shared, so text typed by one test would reach the next if cleanup() did not
 * close it in between. Tests that press keys first wait for their window to be active.
 */
#include "help/help.h"
#include "help/help_text.h"
#include "menus/menu_bar.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void textIsStoredAsTheProgramHasAlwaysStoredIt();
    void showHelpOpensOneWindow();
    void f1ShowsHelp();
    void windowLayout();
    void editsLastUntilTheWindowCloses();
    void closesWithEscAndCtrlW_data();
    void closesWithEscAndCtrlW();
};

void TestHelp::initTestCase()
{
    App::instance()->start();
}

void TestHelp::cleanup()
{
    if (Help* h = Help::existing())
        h->close();
    // A deletion posted by closing waits for an event loop, which does not run between tests;
    // sending it here keeps an old window out of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestHelp::textIsStoredAsTheProgramHasAlwaysStoredIt()
{
    const QString text = helpText();
    const QStringList paragraphs = text.split(QStringLiteral("\r\r"));
    QCOMPARE(paragraphs.size(), 7); // six of documentation, one crediting the icon
    QVERIFY(!text.startsWith(QLatin1Char('\r')) && !text.endsWith(QLatin1Char('\r')));
    QVERIFY(paragraphs[0].startsWith(QStringLiteral("Orelode was developed to find the number of Hits")));
    QVERIFY(paragraphs[0].contains(QStringLiteral("Note:  If you use the paste text option, type five return")));
    QVERIFY(paragraphs[2].contains(QStringLiteral("click on the \"Find\" button.  The Find string will be")));
    QCOMPARE(paragraphs[5], QStringLiteral("Orelode is optimized for speed.  A search of one million characters "
                                           "for 28 strings takes approximately one second."));
    QVERIFY(paragraphs[6].contains(QStringLiteral("icon")));
    for (const QString& p : paragraphs) {
        // The split has used up the pairs, so a return left here means a single one, or three in a
        // row: the third would start the next paragraph.
        QVERIFY2(!p.contains(QLatin1Char('\r')) && !p.contains(QLatin1Char('\n')) && !p.contains(QLatin1Char('\t')),
                 qPrintable(p));
        QVERIFY2(!p.contains(QStringLiteral("   ")), qPrintable(p));
        // Two spaces after every sentence but the last, and after "Note:".
        static const QRegularExpression oneSpaceAfterSentence(QStringLiteral("[.:] [A-Z\"]"));
        // "end. The" matches, but "end.  The" does not, because the character after the first
        // space is then another space.
        QVERIFY2(!oneSpaceAfterSentence.match(p).hasMatch(), qPrintable(p));
        for (const QChar c : p)
            QVERIFY(c.unicode() < 128);
    }
}

void TestHelp::showHelpOpensOneWindow()
{
    App::instance()->dispatchMenuCommand(QStringLiteral("HelpShow"));
    Help* help = Help::existing();
    QVERIFY(help && help->isVisible());
    App::instance()->dispatchMenuCommand(QStringLiteral("HelpShow"));
    QCOMPARE(Help::existing(), help);
    int helpWindows = 0;
    // The same pointer twice would not reveal a second window that existing() does not report, so
    // the visible ones are counted too.
    for (QWidget* w : QApplication::topLevelWidgets())
        helpWindows += qobject_cast<Help*>(w) && w->isVisible();
    QCOMPARE(helpWindows, 1);
}

void TestHelp::f1ShowsHelp()
{
    // With a window already open, the last check would pass even if F1 did nothing.
    QVERIFY(!Help::existing());
    Window1* main = Window1::shared();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    // The key goes to the text area, so this also shows that the editor does not keep F1 for
    // itself.
    QTest::keyClick(main->EditField1, Qt::Key_F1);
    QVERIFY(Help::existing() && Help::existing()->isVisible());
}

void TestHelp::windowLayout()
{
    Help* help = Help::shared();
    QCOMPARE(help->windowTitle(), QStringLiteral("Help"));
    // The text area below leaves margins inside this size: 20 + 310 + 20 = 350 across, 19 + 309 +
    // 20 = 348 down.
    QCOMPARE(help->centralWidget()->size(), QSize(350, 348));
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(help->minimumSize(), help->maximumSize());
    QVERIFY(!(help->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
    QPlainTextEdit* area = help->TextArea1();
    QVERIFY(area);
    QCOMPARE(area->geometry(), QRect(20, 19, 310, 309));
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(area->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!area->isReadOnly());
    QVERIFY(area->tabChangesFocus());
    // Each pair of carriage returns shows as a paragraph break: seven
    // paragraphs with an empty line between each two.
    QCOMPARE(area->document()->blockCount(), 13);
    // Paragraphs sit in the even blocks, 0 to 12, with the empty lines between them, so block 2 is
    // the second paragraph.
    QCOMPARE(area->document()->findBlockByNumber(2).text(), helpText().split(QStringLiteral("\r\r"))[1]);
    // Its own bar: File (Print Help, Quit) and Edit only.
    QList<QMenu*> shown;
    for (QAction* a : help->menuBar()->actions())
        shown << a->menu();
    QCOMPARE(shown, QList<QMenu*>(MenuBar2::shared()->menus().begin(), MenuBar2::shared()->menus().end()));
}

void TestHelp::editsLastUntilTheWindowCloses()
{
    Help* help = Help::shared();
    help->TextArea1()->setPlainText(QStringLiteral("my notes"));
    App::instance()->dispatchMenuCommand(QStringLiteral("HelpShow"));
    QCOMPARE(Help::shared()->TextArea1()->toPlainText(), QStringLiteral("my notes"));
    help->close();
    // After closing, shared() must give the stored text again, not the notes. The editor returns
    // "\n" for each break that is stored as "\r".
    QCOMPARE(Help::shared()->TextArea1()->toPlainText(), QString(helpText()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TestHelp::closesWithEscAndCtrlW_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

// A window of its own to a screen reader, which closes from its text as well.
void TestHelp::closesWithEscAndCtrlW()
{
    QFETCH(QKeySequence, key);
    App::instance()->dispatchMenuCommand(QStringLiteral("HelpShow"));
    Help* help = Help::existing();
    QVERIFY(help);
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QCOMPARE(QAccessible::queryAccessibleInterface(help)->role(), QAccessible::Window);
    help->TextArea1()->setFocus();
    QVERIFY(help->TextArea1()->hasFocus());
    // Sent to the focused editor, not to the window, since the editor sees the key first.
    QTest::keySequence(help->TextArea1(), key);
    QVERIFY(!help->isVisible());
}

ORELODE_TEST_MAIN(TestHelp)
#include "tst_help.moc"
