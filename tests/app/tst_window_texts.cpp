/*
 * Opens five windows by name, reads back the title each one carries, and measures the text of its
 * visible labels and buttons against the room they are drawn in. The per-run setup has to come
 * first, because it points the update address at a local server that stays silent and then starts
 * the application. A failed measurement comes back as a descriptive string and a good one as an
 * empty string, so a test can print the reason directly. The last test reuses that measurement on
 * the main window's number labels.
 */
#include "about/about_box.h"
#include "about/self_test.h"
#include "help/help.h"
#include "mining/window1.h"
#include "platform/fitting_label.h"
#include "support/http_test_server.h"
#include "support/test_main.h"
#include "update/update_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QStyleOptionButton>
#include <QWindow>

// Every window shows every caption whole and carries exactly its own title.
// Run under the offscreen platform and again under a real X server, where the
// window manager's title comes from the window's X property.
class TestWindowTexts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the others, which then follow in declaration order.
    void initTestCase();
    void windows_data();
    void windows();
    void numbersOfTwelveDigitsShowWhole();

private:
    // A member rather than a local of initTestCase, so the address put in the environment still
    // has a listener while the windows are open.
    HttpTestServer server;
};

namespace {

// The names are those of the first column in windows_data, so a new window needs a branch here and
// a row there. Null means the window was never exposed in time.
QWidget* openWindow(const QString& name)
{
    QWidget* w = nullptr;
    if (name == QLatin1String("Window1"))
        w = Window1::shared();
    else if (name == QLatin1String("Help"))
        w = Help::shared();
    else if (name == QLatin1String("AboutBox"))
        w = AboutBox::shared();
    else if (name == QLatin1String("selfTest"))
        w = selfTest::shared();
    else if (name == QLatin1String("updateWindow"))
        w = updateWindow::shared(); // its request goes to a server that never answers
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return nullptr;
    return w;
}

// The title the window system shows for `w`.
QString nativeTitle(QWidget* w)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return w->windowHandle()->title();
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
    // Failures come back as text in parentheses, so the title comparison fails and shows the
    // cause.
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not answer)");
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    const qsizetype first = out.indexOf(QLatin1Char('"'));
    const qsizetype last = out.lastIndexOf(QLatin1Char('"'));
    // With no quote both indexes are -1, and with a single quote they are equal. An empty title,
    // "", passes and yields an empty string.
    if (first < 0 || last <= first)
        return QStringLiteral("(no title: %1)").arg(out.trimmed());
    return out.mid(first + 1, last - first - 1);
}

// Why `control`'s text does not fit the room it is drawn in, or an empty
// string when it does.
QString overflow(QWidget* control)
{
    QString text;
    QRect room;
    QFont font = control->font();
    int flags = Qt::TextExpandTabs;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
        room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        flags |= int(label->alignment());
        // A fitting label may draw smaller than its font() says, so the fitted font has to be
        // measured.
        if (auto* fitting = qobject_cast<platform::FittingLabel*>(label))
            font = fitting->fittedFont();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The ampersand only marks the shortcut key: "&Help" is measured as "Help".
        text = button->text().remove(QLatin1Char('&'));
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        flags |= Qt::AlignCenter;
    }
    if (text.isEmpty())
        return {};
    // The result is placed in the room by the alignment and is not clipped to it. Centred text 120
    // wide in a room 100 wide starting at 0 begins at x = -10, so contains() fails. Without a
    // word-wrap flag, lines break only at newlines.
    const QRect needed = QFontMetrics(font, control).boundingRect(room, flags, text);
    if (room.contains(needed))
        return {};
    return QStringLiteral("%1 \"%2\": needs %3x%4 at (%5,%6), has %7x%8 at (%9,%10) in %11 %12px")
        .arg(control->objectName(), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(needed.x())
        .arg(needed.y())
        .arg(room.width())
        .arg(room.height())
        .arg(room.x())
        .arg(room.y())
        .arg(QFontInfo(font).family())
        .arg(QFontInfo(font).pixelSize());
}

QStringList overflows(QWidget* window)
{
    QStringList found;
    const auto controls = window->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        // Hidden controls have no caption on show, and the "qt_" prefix marks Qt's own internal
        // widgets.
        if (!c->isVisibleTo(window) || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c))
            continue;
        const QString why = overflow(c);
        if (!why.isEmpty())
            found << why;
    }
    return found;
}

} // namespace

void TestWindowTexts::initTestCase()
{
    HttpTestServer::Response never;
    never.silent = true;
    server.respond(never);
    // Set before start(), so that the address is in place for whatever reads it from then on.
    qputenv("ORELODE_MANIFEST_URL", server.url(QStringLiteral("/Updates/orelode.xml")).toEncoded());
    fakeDesktop().versionInfo.longVersion = QStringLiteral("1.0.0");
    App::instance()->start();
}

void TestWindowTexts::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("main") << "Window1" << "Orelode";
    QTest::newRow("help") << "Help" << "Help";
    QTest::newRow("about") << "AboutBox" << "About...";
    QTest::newRow("self test") << "selfTest" << "Self Test";
    QTest::newRow("update") << "updateWindow" << "Update";
}

void TestWindowTexts::windows()
{
    QFETCH(QString, window);
    QFETCH(QString, title);
    QWidget* w = openWindow(window);
    QVERIFY(w);
    QCOMPARE(nativeTitle(w), title);
    const QStringList cut = overflows(w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    // The main window stays open; the others close so that they do not pile up over the rows.
    if (w != Window1::existing())
        w->close();
}

void TestWindowTexts::numbersOfTwelveDigitsShowWhole()
{
    // Nothing here calls show(), so the labels are measured at the size they have now, after the
    // "main" row if that ran.
    Window1* w = Window1::shared();
    QList<QLabel*> numbers(w->hits.begin(), w->hits.end());
    numbers << w->NoChars << w->AdHocHits << w->FindCount << w->Row << w->PValue << w->CurrentRow;
    for (const QString& value : {QStringLiteral("4503700"), QStringLiteral("1234567890"), QStringLiteral("999999999999")}) {
        for (QLabel* label : numbers) {
            label->setText(value);
            const QString why = overflow(label);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            // A label that shortened its text to make it fit would pass the check above but fail
            // here.
            QCOMPARE(label->text(), value);
        }
    }
    // Only as small as needed: a short count keeps the label's own size, a
    // long one stays legible.
    auto* hit = qobject_cast<platform::FittingLabel*>(w->hits[0]);
    QVERIFY(hit);
    hit->setText(QStringLiteral("42"));
    // This label last held twelve digits, so equality also proves that the font grows back after
    // shrinking.
    QCOMPARE(hit->fittedFont(), hit->font());
    hit->setText(QStringLiteral("999999999999"));
    QVERIFY(QFontInfo(hit->fittedFont()).pixelSize() >= 6);
    w->Reset_Action();
}

ORELODE_TEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"
