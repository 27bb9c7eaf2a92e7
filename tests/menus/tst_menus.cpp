/*
 * Compares both menu bars with written-out lists, then chooses their items by trigger, by key and
 * by command name, and looks at the effect on the fake desktop, the clipboard, the fields and the
 * saved file. The main window is made active once, in initTestCase(), and nothing resets it
 * between tests, so handlers and field contents carry over from one to the next. The quit test
 * closes that window and therefore has to stay last.
 */
#include "menus/menu_bar.h"
#include "mining/window1.h"
#include "support/test_main.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

namespace {

// One line per menu and per entry: name, caption, shortcut, role.
QStringList describe(const MenuBar* bar)
{
    QStringList lines;
    for (QMenu* menu : bar->menus()) {
        lines << menu->objectName() + QLatin1Char('|') + menu->title();
        for (QAction* a : menu->actions()) {
            // The separator test comes first, so a separator is listed as such whatever its role.
            // Roles other than quit and about count as plain items.
            const QString role = a->isSeparator()                       ? QStringLiteral("separator")
                                 : a->menuRole() == QAction::QuitRole  ? QStringLiteral("quit")
                                 : a->menuRole() == QAction::AboutRole ? QStringLiteral("app-menu")
                                                                        : QStringLiteral("item");
            // PortableText writes the keys the same way on every platform and in every language,
            // so the expected lists can hold fixed text such as "Ctrl+X".
            lines << QStringLiteral("  %1|%2|%3|%4")
                         .arg(a->objectName(), a->text(), a->shortcut().toString(QKeySequence::PortableText), role);
        }
    }
    return lines;
}

// Finds an entry by its object name, not its caption, in whichever menu holds it; null when there
// is none. The tests use the result unchecked, so they must ask for names that the bar has.
QAction* item(const MenuBar* bar, const char* name)
{
    for (QMenu* menu : bar->menus()) {
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String(name))
                return a;
        }
    }
    return nullptr;
}

// The part of the Edit menu that both bars have, in the form describe() gives. Entries added
// straight after it still belong to Edit, until the next line without an indent starts another
// menu.
const QStringList kEdit1 = {
    "EditMenu|&Edit",
    "  EditUndo|&Undo|Ctrl+Z|item",
    "  UntitledMenu1|||separator",
    "  EditCut|Cu&t|Ctrl+X|item",
    "  EditCopy|&Copy|Ctrl+C|item",
    "  EditPaste|&Paste|Ctrl+V|item",
    "  EditClear|Clear||item",
    "  UntitledMenu0|||separator",
    "  EditSelectAll|Select &All|Ctrl+A|item",
};

} // namespace

// Qt Test runs the slots in the order declared here, and the tests depend on it: a new test that
// needs the main window goes before the quit test.
class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void structure_data();
    void structure();
    void mainWindowShowsTheApplicationBar();
    void commandsGoByItemName();
    void keysShownInTheMenusReachTheirItems();
    void commandWithoutHandlerDoesNothing();
    void editCommandsActOnTheFocusedControl();
    void quitClosesTheMainWindowAndSaves();

private:
    // Set once in initTestCase(); not to be used after the quit test has closed the window.
    Window1* w = nullptr;
};

void TestMenus::initTestCase()
{
    App::instance()->start();
    w = Window1::shared();
    w->activateWindow();
    // The shortcuts pressed in later tests take effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestMenus::structure_data()
{
    // The rows are cast to this exact pointer type below, because Qt Test wants each value to have
    // its column's type.
    QTest::addColumn<const MenuBar*>("bar");
    QTest::addColumn<QStringList>("expected");

    QStringList bar1 = {
        "FileMenu|&File",
        "  FileOpen|Open|Ctrl+O|item",
        "  FilePrintHelp|Print Help|Ctrl+P|item",
        "  FileQuit|Quit|Ctrl+Q|quit",
    };
    bar1 << kEdit1
         << QStringList{
                "  UntitledMenu2|||separator",
                "  EditFindNext|Find &Next|F3|item",
                "  EditFindPrevious|Find Pre&vious|Shift+F3|item",
                "CheckforUpdateMenu|Check for Update",
                "  CheckforUpdateCheckNow|Check Now||item",
                "HelpMenu|Orelode Help",
                "  HelpShow|Show Help|F1|item",
                "  OrelodeHelpAbout|About...||app-menu",
            };
    QStringList bar2 = {
        "FileMenu|&File",
        "  FilePrintHelp|Print Help|Ctrl+P|item",
        "  FileQuit|Quit|Ctrl+Q|quit",
    };
    // replaceInStrings() changes the list it is called on, so it works on a copy of the constant.
    // Only the two separator names differ: "  UntitledMenu1|||separator" becomes "
    // EditSeparator1|||separator".
    bar2 << QStringList(kEdit1).replaceInStrings(QStringLiteral("UntitledMenu1"), QStringLiteral("EditSeparator1"))
                .replaceInStrings(QStringLiteral("UntitledMenu0"), QStringLiteral("EditSeparator2"));
    QTest::newRow("MenuBar1") << static_cast<const MenuBar*>(MenuBar1::shared()) << bar1;
    QTest::newRow("MenuBar2") << static_cast<const MenuBar*>(MenuBar2::shared()) << bar2;
}

void TestMenus::structure()
{
    QFETCH(const MenuBar*, bar);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(bar), expected);
}

void TestMenus::mainWindowShowsTheApplicationBar()
{
    QList<QMenu*> shown;
    for (QAction* a : w->menuBar()->actions())
        shown << a->menu();
    // Compares the menu objects themselves, in order, so equal-looking copies would not pass.
    QCOMPARE(shown, QList<QMenu*>(MenuBar1::shared()->menus().begin(), MenuBar1::shared()->menus().end()));
    QCOMPARE(MenuBar1::shared(), MenuBar1::shared()); // one bar, built once
}

void TestMenus::commandsGoByItemName()
{
    fakeDesktop().openTitles.clear();
    item(MenuBar1::shared(), "FileOpen")->trigger(); // the application's handler
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    // One title from the trigger and one from Ctrl+O. A key that reached its item twice would give
    // three.
    QCOMPARE(fakeDesktop().openTitles,
             QStringList({QStringLiteral("Select a Text file"), QStringLiteral("Select a Text file")}));

    // A window's own handler comes first.
    int printed = 0;
    w->menuHandlers().add(QStringLiteral("FilePrintHelp"), [&] { return ++printed, false; });
    QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(printed, 1);
}

void TestMenus::keysShownInTheMenusReachTheirItems()
{
    // The keys the menus show are the items' own: each reaches its item's
    // handler once, from the text area too, and no other key of the window
    // takes them.
    const auto chosen = std::make_shared<QStringList>();
    for (const char* name : {"EditFindNext", "EditFindPrevious", "HelpShow"}) {
        const QString itemName = QLatin1String(name);
        // The list is held by shared pointer because these handlers stay in the window after the
        // test returns; a reference to a local list would then be dangling.
        w->menuHandlers().add(itemName, [chosen, itemName] { return *chosen << itemName, true; });
    }
    QTest::keyClick(w->EditField1, Qt::Key_F3);
    QTest::keyClick(w->EditField1, Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(w->FindString, Qt::Key_F1);
    // The whole list is compared, so a key that fires twice, or reaches another of these items,
    // fails as well as one that is lost.
    QCOMPARE(*chosen, QStringList({"EditFindNext", "EditFindPrevious", "HelpShow"}));

    // The menu shows each key beside its caption, where the platform shows
    // the shortcuts of menu items.
    QMenu* help = MenuBar1::shared()->menus().back();
    // popup() returns at once, where exec() would block until the menu closed.
    help->popup(w->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(help));
    const QImage withKey = help->grab().toImage();
    QAction* showHelp = item(MenuBar1::shared(), "HelpShow");
    showHelp->setShortcut(QKeySequence());
    help->update();
    // The picture must change when the shortcut is removed, which shows that the key was drawn,
    // without knowing how the style draws it.
    QVERIFY(help->grab().toImage() != withKey);
    // The bar is shared by all the tests, so F1 has to be put back.
    showHelp->setShortcut(QKeySequence(Qt::Key_F1));
    help->close();
    w->AddMenuHandlers(); // the window's own handlers back (Show Help stays the test's: no later test asks for it)
}

void TestMenus::commandWithoutHandlerDoesNothing()
{
    // Counting the windows before and after shows that an unknown name opens nothing, not even a
    // message.
    const auto before = QApplication::topLevelWidgets().size();
    QVERIFY(!App::instance()->dispatchMenuCommand(QStringLiteral("NoSuchItem")));
    QCOMPARE(QApplication::topLevelWidgets().size(), before);
    QVERIFY(w->isVisible());
}

void TestMenus::editCommandsActOnTheFocusedControl()
{
    auto edit = [](const char* name) { item(MenuBar1::shared(), name)->trigger(); };
    QLineEdit* field = w->strings[2];
    // The Edit commands are given no target; the focus decides which control they act on, so it is
    // set before they are used.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    edit("EditSelectAll");
    edit("EditCut");
    QCOMPARE(field->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    edit("EditPaste");
    edit("EditPaste");
    QCOMPARE(field->text(), QStringLiteral("abcabc"));
    // Undo takes back only the second paste: "abcabc" becomes "abc".
    edit("EditUndo");
    QCOMPARE(field->text(), QStringLiteral("abc"));
    // Selects just the "a", so Clear must leave "bc" and not empty the field.
    field->setSelection(0, 1);
    edit("EditClear");
    QCOMPARE(field->text(), QStringLiteral("bc"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc")); // Clear leaves the clipboard

    w->EditField1->setPlainText(QStringLiteral("text area"));
    w->EditField1->setFocus();
    edit("EditSelectAll");
    edit("EditCopy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("text area"));
    edit("EditClear");
    QCOMPARE(w->EditField1->toPlainText(), QString());
    // Empties the field again, since the window and its strings live on into the next test.
    field->clear();
}

void TestMenus::quitClosesTheMainWindowAndSaves()
{
    w->strings[0]->setText(QStringLiteral("kept"));
    // Quitting has an effect only while an event loop runs, so the trigger is queued to fire once
    // exec() below has started.
    QTimer::singleShot(0, [] { item(MenuBar1::shared(), "FileQuit")->trigger(); });
    // If Quit does not end the loop, this does after ten seconds, and the code 99 fails the
    // comparison with 0 instead of letting the test hang.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!Window1::existing());
    QFile store(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/orelode.plist"));
    QVERIFY(store.open(QIODevice::ReadOnly));
    // The first search string is the first line of the saved file, ended by a line feed.
    QCOMPARE(store.readLine(), QByteArray("kept\n"));
}

ORELODE_TEST_MAIN(TestMenus)
#include "tst_menus.moc"
