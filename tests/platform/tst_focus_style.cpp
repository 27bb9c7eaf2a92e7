/*
 * Checks by comparing pixels that keyboard focus is visible on the application's controls. A stage
 * window holds the control under test beside a line edit that can take the focus away, and grabs
 * the control in either state. Buttons are compared in four states under three palettes, with a
 * contrast measurement on the focus ring; other controls need just a difference between focused
 * and unfocused. The window must be active before anything is grabbed, since a widget has no focus
 * in an inactive window.
 */
#include "platform/focus_style.h"
#include "platform/plain_text_area.h"
#include "platform/text_area.h"
#include "platform/widgets.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// The colours of a dark desktop scheme, as a desktop sets them.
QPalette darkScheme()
{
    // The one-colour constructor derives the remaining roles from this button colour; the calls
    // below then set the roles that matter here explicitly.
    QPalette p(QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// A scheme whose highlight hardly differs from its buttons.
QPalette faintHighlight()
{
    // darker(110) divides the colour's brightness by 1.1, so a highlight-coloured ring would
    // barely stand out from the button face.
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Highlight, p.color(QPalette::Button).darker(110));
    return p;
}

// A window with a control and a field to take the focus from it, active,
// its focus shown as after a Tab.
class Stage : public QWidget {
public:
    // Reparenting makes the stage the control's owner, so tests create the control with new and
    // leave its deletion to the stage. Activation is just requested here; tests wait for it before
    // calling look().
    Stage(QWidget* control, const QPalette& palette)
    {
        setPalette(palette);
        resize(300, 200);
        control->setParent(this);
        control->setGeometry(10, 10, 130, control->inherits("QAbstractScrollArea") ? 90 : 21);
        other_ = new QLineEdit(this);
        other_->setGeometry(10, 150, 130, 22);
        show();
        activateWindow();
    }

    // `control` as it looks with or without the focus.
    QImage look(QWidget* control, bool focused)
    {
        (focused ? control : static_cast<QWidget*>(other_))->setFocus(Qt::TabFocusReason);
        // Styles learn from this attribute of the window that the focus came by keyboard. A direct
        // setFocus() call is no key press, so the attribute is set by hand before the grab.
        setAttribute(Qt::WA_KeyboardFocusChange); // as Tab leaves it
        // A null image tells the caller that the focus did not go where it was sent.
        return control->hasFocus() == focused ? control->grab().toImage() : QImage();
    }

private:
    QLineEdit* other_;
};

using MakeControl = std::function<QWidget*()>;

} // namespace

// Lets the factory type be a test data column. Rows carry factories so that the widget is built
// when its row runs.
Q_DECLARE_METATYPE(MakeControl)

class TestFocusStyle : public QObject {
    Q_OBJECT
private slots:
    void theApplicationDrawsWithIt();
    void focusedAndDefaultButtonsDiffer_data();
    void focusedAndDefaultButtonsDiffer();
    void otherControlsStillShowTheFocus_data();
    void otherControlsStillShowTheFocus();
};

void TestFocusStyle::theApplicationDrawsWithIt()
{
    // The cast gives null if the application runs with any other style class.
    auto* style = qobject_cast<platform::FocusStyle*>(QApplication::style());
    QVERIFY(style);
    // Qt's own choice where the desktop has none, as on this machine.
    QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
}

void TestFocusStyle::focusedAndDefaultButtonsDiffer_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("the style's own colours") << QApplication::style()->standardPalette();
    QTest::newRow("a dark scheme") << darkScheme();
    QTest::newRow("a faint highlight") << faintHighlight();
}

void TestFocusStyle::focusedAndDefaultButtonsDiffer()
{
    QFETCH(QPalette, palette);
    auto* button = new QPushButton(QStringLiteral("Find Next"));
    button->setAutoDefault(false);
    Stage stage(button, palette);
    QVERIFY(QTest::qWaitForWindowActive(&stage));

    // Captures the button by reference and changes its default state before each grab, so the four
    // images differ in these two flags alone.
    const auto look = [&](bool focused, bool isDefault) {
        button->setDefault(isDefault);
        return stage.look(button, focused);
    };
    const QImage plain = look(false, false);
    const QImage focused = look(true, false);
    const QImage byDefault = look(false, true);
    const QImage focusedDefault = look(true, true);
    // Must come before the comparisons: a null image differs from a real one and would let them
    // pass.
    for (const QImage& image : {plain, focused, byDefault, focusedDefault})
        QVERIFY(!image.isNull());

    QVERIFY2(focused != plain, "the focus does not show");
    QVERIFY2(byDefault != plain, "the default button looks like any other");
    QVERIFY2(focused != byDefault, "the focused button looks like the default one");
    QVERIFY2(focusedDefault != byDefault, "the focus on the default button does not show");

    // The ring, inside the frame halfway down its left side, stands out
    // from the button where it is drawn; the same ring on the default one.
    const qreal ratio = focused.devicePixelRatio();
    // The image is in device pixels, so the 3-pixel inset is scaled while height() already is. For
    // the 21-pixel-high button the point is (3, 10) at ratio 1 and (6, 21) at ratio 2.
    const QPoint onRing(qRound(3 * ratio), focused.height() / 2);
    const QColor ring = focused.pixelColor(onRing);
    const QColor face = plain.pixelColor(onRing);
    QVERIFY2(platform::contrastRatio(ring, face) >= 3.0,
             qPrintable(QStringLiteral("ring %1 on %2").arg(ring.name(), face.name())));
    QCOMPARE(focusedDefault.pixelColor(onRing), ring);
}

void TestFocusStyle::otherControlsStillShowTheFocus_data()
{
    QTest::addColumn<MakeControl>("make");
    QTest::newRow("line edit") << MakeControl([] { return new QLineEdit(QStringLiteral("zab")); });
    QTest::newRow("check box") << MakeControl([] { return new QCheckBox(QStringLiteral("Match case")); });
    QTest::newRow("text area") << MakeControl([] {
        auto* area = new platform::TextArea;
        area->setPlainText(QStringLiteral("line 1\nline 2"));
        return area;
    });
    QTest::newRow("plain text area") << MakeControl([] {
        auto* area = new platform::PlainTextArea;
        area->setPlainText(QStringLiteral("line 1\nline 2"));
        return area;
    });
}

void TestFocusStyle::otherControlsStillShowTheFocus()
{
    QFETCH(MakeControl, make);
    QWidget* control = make();
    Stage stage(control, QApplication::style()->standardPalette());
    QVERIFY(QTest::qWaitForWindowActive(&stage));
    const QImage unfocused = stage.look(control, false);
    const QImage focused = stage.look(control, true);
    QVERIFY(!unfocused.isNull() && !focused.isNull());
    // Any differing pixel is enough here; the contrast of the mark is not measured.
    QVERIFY(focused != unfocused);
}

ORELODE_TEST_MAIN(TestFocusStyle)
#include "tst_focus_style.moc"
