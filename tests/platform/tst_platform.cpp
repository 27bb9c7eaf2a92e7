/*
 * Drives the platform layer's window behaviour through real Qt widgets: Return reaching a default
 * button, failures turned into reports, a window shared per class, menu commands routed by window,
 * and windows that close on Esc or Ctrl+W. The tests send synthetic keys and clicks to a
 * PlainWindow and read back its press counters, its visibility or the errors held by
 * fakeDesktop(). That error list and the shared window outlive a single test, so the tests that
 * use them clear the list first or delete the window at the end.
 */
#include "core/error.h"
#include "platform/default_button_keys.h"
#include "platform/menu_handlers.h"
#include "platform/secondary_window.h"
#include "platform/shared_window.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <new>

using namespace orelode;

namespace {

// A plain window with two text controls and three buttons that count their
// presses.
class PlainWindow : public QWidget, public platform::MenuCommandTarget {
public:
    PlainWindow()
    {
        auto* layout = new QVBoxLayout(this);
        // The controls are created inside the list, so its order is the layout order. addWidget
        // makes this window their parent, and they are deleted with it.
        for (QWidget* w : std::initializer_list<QWidget*>{field = new QLineEdit, area = new QPlainTextEdit,
                                                          first = new QPushButton("first"),
                                                          second = new QPushButton("second"),
                                                          thrower = new QPushButton("thrower")})
            layout->addWidget(w);
        connect(first, &QPushButton::clicked, [this] { ++firstPresses; });
        connect(second, &QPushButton::clicked, [this] { ++secondPresses; });
        // Outside a QDialog, Qt itself does nothing with a default button on Return, so a press
        // caused by that key comes through this object.
        keys = new platform::DefaultButtonKeys(this);
    }

    QLineEdit* field;
    QPlainTextEdit* area;
    QPushButton* first;
    QPushButton* second;
    // Gets no slot here; the error test connects one that throws.
    QPushButton* thrower;
    platform::DefaultButtonKeys* keys;
    int firstPresses = 0;
    int secondPresses = 0;
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void returnPressesTheDefaultButton();
    void returnStaysInTheTextArea();
    void focusedDefaultButtonWins();
    void errorsAreReportedAndTheProgramGoesOn();
    void sharedWindowIsRebuiltAfterClosing();
    void menuCommandsGoToTheFrontWindowFirst();
    void secondaryWindowClosesWithItsKeys_data();
    void secondaryWindowClosesWithItsKeys();
};

void TestPlatform::returnPressesTheDefaultButton()
{
    PlainWindow w;
    w.show();
    QTest::keyClick(w.field, Qt::Key_Return);
    QCOMPARE(w.firstPresses + w.secondPresses, 0); // no default button: nothing

    w.second->setDefault(true);
    QTest::keyClick(w.field, Qt::Key_Return);
    // The keypad's Enter carries a modifier of its own, which must not block the press as Ctrl
    // does below. Return and Enter together make the count 2.
    QTest::keyClick(w.field, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(w.secondPresses, 2);
    QTest::keyClick(w.field, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(w.secondPresses, 2);

    // The button is still the default one, but a disabled button must not count a press.
    w.second->setEnabled(false);
    QTest::keyClick(w.field, Qt::Key_Return);
    QCOMPARE(w.secondPresses, 2);
}

void TestPlatform::returnStaysInTheTextArea()
{
    PlainWindow w;
    w.show();
    w.first->setDefault(true);
    QTest::keyClicks(w.area, QStringLiteral("a"));
    QTest::keyClick(w.area, Qt::Key_Return);
    QCOMPARE(w.area->toPlainText(), QStringLiteral("a\n"));
    // With a default button set, a count above 0 would mean that the key was taken from the text
    // area.
    QCOMPARE(w.firstPresses, 0);
}

void TestPlatform::focusedDefaultButtonWins()
{
    PlainWindow w;
    w.show();
    w.first->setDefault(true);
    // In a window that is no dialog, setting a second default button leaves the first one's flag
    // on. Both are candidates from here, and the focus decides between them.
    w.second->setDefault(true);
    QCOMPARE(w.keys->target(), w.first);
    w.second->setFocus();
    QCOMPARE(w.keys->target(), w.second);
    QTest::keyClick(w.second, Qt::Key_Return);
    QCOMPARE(w.secondPresses, 1);
    QCOMPARE(w.firstPresses, 0);
}

void TestPlatform::errorsAreReportedAndTheProgramGoesOn()
{
    // A command started through the platform: the failure is reported, the
    // rest of the command does not run, and the window goes on working.
    PlainWindow w;
    int afterThrow = 0;
    // Read at click time, so one connection can throw a different exception on each click.
    std::function<void()> fail;
    connect(w.thrower, &QPushButton::clicked, [&] {
        platform::reportFailures([&] {
            fail();
            ++afterThrow;
        });
    });
    w.show();
    // The list is shared between tests; clearing it makes the indexes below start at 0.
    fakeDesktop().errors.clear();

    fail = [] { throw orelode::Error(QStringLiteral("Cannot open \"/x/y.txt\": Permission denied")); };
    QTest::mouseClick(w.thrower, Qt::LeftButton);
    fail = [] { throw std::bad_alloc(); };
    QTest::mouseClick(w.thrower, Qt::LeftButton);

    QCOMPARE(fakeDesktop().errors.size(), 2);
    QCOMPARE(fakeDesktop().errors[0], QStringLiteral("Cannot open \"/x/y.txt\": Permission denied"));
    // bad_alloc carries no message for a user, so only a mention of memory is asked for.
    QVERIFY(fakeDesktop().errors[1].contains(QStringLiteral("memory")));
    QCOMPARE(afterThrow, 0);
    QTest::mouseClick(w.first, Qt::LeftButton);
    QCOMPARE(w.firstPresses, 1);

    // Anything that escapes elsewhere is caught where the event was
    // delivered, as a last resort.
    struct Throwing : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw orelode::Error(QStringLiteral("escaped"));
            return QObject::event(e);
        }
    } receiver;
    QEvent custom(QEvent::User);
    // sendEvent delivers at once, so an exception that was not caught on the way would unwind
    // through this test instead of reaching the next line.
    QCoreApplication::sendEvent(&receiver, &custom);
    QCOMPARE(fakeDesktop().errors.size(), 3);
    QCOMPARE(fakeDesktop().errors[2], QStringLiteral("escaped"));
}

void TestPlatform::sharedWindowIsRebuiltAfterClosing()
{
    PlainWindow* a = platform::sharedWindow<PlainWindow>();
    QVERIFY(a->isVisible());
    QVERIFY(a->testAttribute(Qt::WA_DeleteOnClose));
    a->field->setText(QStringLiteral("typed"));
    QCOMPARE(platform::sharedWindow<PlainWindow>(), a);

    QPointer<PlainWindow> closed = a;
    // With WA_DeleteOnClose the window is not destroyed inside close(); its deletion is posted.
    // The old window therefore still exists when the next one is asked for.
    a->close();
    PlainWindow* b = platform::sharedWindow<PlainWindow>(); // before the old one is deleted
    QVERIFY(b != a);
    QCOMPARE(b->field->text(), QString());
    // Deferred deletions are not carried out without an event loop unless they are asked for by
    // type, as here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    // The late deletion of the old window must not clear the entry that now holds the new one.
    QCOMPARE(platform::sharedWindow<PlainWindow>(), b);
    delete b;
}

void TestPlatform::menuCommandsGoToTheFrontWindowFirst()
{
    QStringList calls;
    App* app = App::instance();
    // The comma operator records the call and then returns false. Dispatching is still expected to
    // give true, so the answer says that a handler was found and not what it returned.
    app->menuHandlers().add(QStringLiteral("FileOpen"), [&] { return calls << "app FileOpen", false; });
    app->menuHandlers().add(QStringLiteral("FilePrintHelp"), [&] { return calls << "app FilePrintHelp", false; });
    PlainWindow w;
    w.menuHandlers().add(QStringLiteral("FilePrintHelp"), [&] { return calls << "window FilePrintHelp", false; });
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QVERIFY(app->dispatchMenuCommand(QStringLiteral("FilePrintHelp")));
    QVERIFY(app->dispatchMenuCommand(QStringLiteral("FileOpen")));
    // Neither the window nor the application has this name, so nothing is called.
    QVERIFY(!app->dispatchMenuCommand(QStringLiteral("HelpShow")));
    w.hide();
    QVERIFY(app->dispatchMenuCommand(QStringLiteral("FilePrintHelp")));
    QCOMPARE(calls, QStringList({"window FilePrintHelp", "app FileOpen", "app FilePrintHelp"}));
    QCOMPARE(app->menuHandlers().names(), std::vector<QString>({"FileOpen", "FilePrintHelp"}));
}

void TestPlatform::secondaryWindowClosesWithItsKeys_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("focus"); // the control that has it
    QTest::addColumn<int>("calls");     // of makeSecondaryWindow
    QTest::addColumn<QAccessible::Role>("role");

    const QKeySequence esc(Qt::Key_Escape);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    QTest::newRow("Esc on a button") << esc << "first" << 1 << QAccessible::Dialog;
    QTest::newRow("Ctrl+W on a button") << ctrlW << "first" << 1 << QAccessible::Window;
    QTest::newRow("Esc in a field being typed in") << esc << "field" << 1 << QAccessible::Dialog;
    QTest::newRow("Ctrl+W in a field being typed in") << ctrlW << "field" << 1 << QAccessible::Dialog;
    QTest::newRow("Esc in a text area") << esc << "area" << 1 << QAccessible::Window;
    // In Qt, two shortcuts with the same key in one window are ambiguous and neither is activated,
    // so a second call must not leave the keys dead.
    QTest::newRow("Esc, made so twice") << esc << "field" << 2 << QAccessible::Dialog;
    QTest::newRow("Ctrl+W, made so twice") << ctrlW << "first" << 2 << QAccessible::Window;
}

void TestPlatform::secondaryWindowClosesWithItsKeys()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, focus);
    QFETCH(int, calls);
    QFETCH(QAccessible::Role, role);

    PlainWindow w;
    w.field->setObjectName(QStringLiteral("field"));
    w.area->setObjectName(QStringLiteral("area"));
    w.first->setObjectName(QStringLiteral("first"));
    for (int i = 0; i < calls; ++i)
        platform::makeSecondaryWindow(&w, role);
    w.show();
    w.activateWindow();
    // Focus and shortcuts work in the active window only, so the test waits for activation before
    // it sets the focus.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* focused = w.findChild<QWidget*>(focus);
    QVERIFY(focused);
    focused->setFocus();
    // Ordinary typing must leave the window open before the closing key is tried.
    QTest::keyClicks(focused, QStringLiteral("ab"));
    QVERIFY(w.isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(&w)->role(), role);

    QTest::keySequence(focused, key);
    QVERIFY(!w.isVisible());
}

ORELODE_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
