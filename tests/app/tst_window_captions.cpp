#include "about/about_box.h"
#include "about/self_test.h"
#include "mining/window1.h"
#include "platform/fitting_label.h"
#include "support/http_test_server.h"
#include "support/test_main.h"
#include "support/window_openers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTextDocumentFragment>

#include <cmath>

// Every caption of every window shows whole and reads against what it is
// drawn on, in every style Qt offers here, under a dark colour scheme, in the
// program's own font and in a wider desktop font, at the scale factor the
// test runs at (it is registered at 1, 1.5 and 2).
class TestWindowCaptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void captionsFitAndRead_data();
    void captionsFitAndRead();
    void lightSchemeKeepsBlackText_data();
    void lightSchemeKeepsBlackText();

private:
    HttpTestServer server;
    QFont programFont;
};

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    c = c.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark scheme as qt6ct's "darker" gives one.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x20, 0x20, 0x20);
    const QColor light(0xE6, 0xE6, 0xE6);
    const QColor base(0x18, 0x18, 0x18);
    const QColor button(0x30, 0x30, 0x30);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, light);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::Text, light);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, light);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(g, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(g, QPalette::Mid, QColor(0x28, 0x28, 0x28));
        p.setColor(g, QPalette::Dark, QColor(0x10, 0x10, 0x10));
        p.setColor(g, QPalette::Shadow, Qt::black);
        p.setColor(g, QPalette::Highlight, QColor(0x3D, 0x6F, 0xB0));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, window);
        p.setColor(g, QPalette::ToolTipText, light);
        p.setColor(g, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(0x80, 0x80, 0x80));
    return p;
}

// DejaVu Sans stands in for a desktop's font: what a desktop without Arial's
// metrics falls back to, and wider than the font the layouts are made for.
QFont desktopFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    return f;
}

QString plainText(const QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// A caption and where it is drawn: the text, the font it is drawn in, the
// room it has in the control's coordinates, and how it is laid out there.
struct Caption {
    QString text;
    QFont font;
    QRect room;
    int flags = 0;
};

Caption captionOf(QWidget* control)
{
    Caption c;
    c.font = control->font();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        c.text = plainText(label);
        const int m = label->margin();
        c.room = label->contentsRect().adjusted(m, m, -m, -m);
        if (label->indent() > 0)
            c.room.adjust(label->indent(), 0, 0, 0); // the side it is on does not matter for the width
        c.flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        if (auto* fitting = qobject_cast<platform::FittingLabel*>(label))
            c.font = fitting->fittedFont();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        c.text = button->text().remove(QLatin1Char('&'));
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = c.text;
        option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        c.room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        c.flags = Qt::AlignCenter;
        if (auto* fitting = qobject_cast<platform::FittingButton*>(button))
            c.font = fitting->fittedFont();
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        c.text = check->text().remove(QLatin1Char('&'));
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = c.text;
        c.room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        c.flags = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        c.text = radio->text().remove(QLatin1Char('&'));
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = c.text;
        c.room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        c.flags = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        c.text = group->title().remove(QLatin1Char('&'));
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = c.text;
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.textAlignment = group->alignment();
        c.room = group->rect();
        c.flags = Qt::AlignLeft | Qt::AlignTop;
    }
    return c;
}

// Why the caption does not fit its room, or an empty string.
QString cut(QWidget* control, const Caption& c)
{
    const QRect needed = QFontMetrics(c.font, control).boundingRect(c.room, c.flags | Qt::TextExpandTabs, c.text);
    if (c.room.contains(needed))
        return {};
    return QStringLiteral("\"%1\" is cut: needs %2x%3, has %4x%5 (%6 %7px)")
        .arg(c.text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(c.room.width())
        .arg(c.room.height())
        .arg(QFontInfo(c.font).family())
        .arg(QFontInfo(c.font).pixelSize());
}

// The contrast of the caption as it shows on the screen: the colour met most
// often in its room is what it is drawn on, and the pixel that differs most
// from that is the ink of the text.
QString unreadable(QWidget* control, const Caption& c, const QImage& shot, QWidget* window)
{
    const qreal ratio = shot.devicePixelRatio();
    const QRect inWindow(control->mapTo(window, c.room.topLeft()), c.room.size());
    const QRect pixels = QRectF(inWindow.x() * ratio, inWindow.y() * ratio, inWindow.width() * ratio,
                                inWindow.height() * ratio)
                             .toAlignedRect()
                             .intersected(shot.rect());
    if (pixels.isEmpty())
        return QStringLiteral("\"%1\" lies outside its window").arg(c.text);
    QHash<QRgb, int> seen;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++seen[shot.pixel(x, y) | 0xFF000000u];
    }
    QRgb ground = 0;
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    QColor ink = QColor::fromRgb(ground);
    double best = 1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const double ratioHere = contrast(QColor::fromRgb(it.key()), QColor::fromRgb(ground));
        if (ratioHere > best) {
            best = ratioHere;
            ink = QColor::fromRgb(it.key());
        }
    }
    if (best >= 3.0)
        return {};
    return QStringLiteral("\"%1\" is drawn %2 on %3: contrast %4:1")
        .arg(c.text, ink.name(), QColor::fromRgb(ground).name())
        .arg(best, 0, 'f', 2);
}

QStringList faults(QWidget* window)
{
    QStringList found;
    const QImage shot = window->grab().toImage();
    const auto controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (!control->isVisibleTo(window) || !control->isEnabled() || control->window() != window)
            continue;
        if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control)
            && !qobject_cast<QGroupBox*>(control))
            continue;
        const Caption c = captionOf(control);
        if (c.text.trimmed().isEmpty())
            continue;
        const QString where = QStringLiteral("%1 (%2): ").arg(control->objectName(),
                                                              QLatin1String(control->metaObject()->className()));
        if (const QString why = cut(control, c); !why.isEmpty())
            found << where + why;
        if (const QString why = unreadable(control, c, shot, window); !why.isEmpty())
            found << where + why;
    }
    return found;
}

} // namespace

void TestWindowCaptions::initTestCase()
{
    qputenv("ORELODE_MANIFEST_URL", server.url(QStringLiteral("/Updates/orelode.xml")).toEncoded());
    server.respond({{}, 0, 0, true});
    App::instance()->start();
    programFont = QApplication::font();
}

void TestWindowCaptions::cleanup()
{
    window_openers::closeSecondaryWindows();
}

void TestWindowCaptions::captionsFitAndRead_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("desktopFont");
    QTest::addColumn<Opener>("open");
    const std::vector<WindowOpening> windows = everyWindow();
    for (const QString& style : QStyleFactory::keys()) {
        for (bool wide : {false, true}) {
            for (const WindowOpening& w : windows) {
                QTest::addRow("%s, %s, %s", qPrintable(style), wide ? "desktop font" : "program font", w.name)
                    << style << wide << w.open;
            }
        }
    }
}

void TestWindowCaptions::captionsFitAndRead()
{
    QFETCH(QString, style);
    QFETCH(bool, desktopFont);
    QFETCH(Opener, open);

    // As a desktop theme applies itself: while the program runs, to the
    // windows that are open and to those that open later.
    QApplication::setStyle(style);
    QApplication::setPalette(darkPalette());
    QApplication::setFont(desktopFont ? ::desktopFont() : programFont);
    // Qt hands the change to open windows through the event queue.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    int visits = 0;
    QStringList found;
    open([&](QWidget* window) {
        ++visits;
        QCOMPARE(window->style()->name().toLower(), style.toLower());
        found = faults(window);
        // To look at the windows as a person sees them, on a real display
        // with its window manager: the whole screen, once per row.
        if (const QString shots = qEnvironmentVariable("ORELODE_CAPTION_SHOTS"); !shots.isEmpty()) {
            QTest::qWait(200);
            QString file = QString::fromLatin1(QTest::currentDataTag());
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
            window->screen()->grabWindow(0).save(shots + QLatin1Char('/') + file + QStringLiteral(".png"));
        }
    });
    QCOMPARE(visits, 1);
    for (const QString& fault : std::as_const(found))
        qWarning().noquote() << fault;
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 captions cut or unreadable, the first: %2")
                                             .arg(found.size())
                                             .arg(found.value(0))));
}

void TestWindowCaptions::lightSchemeKeepsBlackText_data()
{
    QTest::addColumn<QString>("style");
    for (const QString& style : QStyleFactory::keys())
        QTest::newRow(qPrintable(style)) << style;
}

// On the light scheme the captions stay black, as they always were.
void TestWindowCaptions::lightSchemeKeepsBlackText()
{
    QFETCH(QString, style);
    QApplication::setStyle(style);
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setFont(programFont);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    Window1* w = Window1::shared();
    App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
    App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
    QList<QLabel*> labels{w->StaticText1, w->StaticText2, w->StaticText30, w->NoChars, w->hits[0], w->PValue};
    labels << AboutBox::existing()->StaticText1 << AboutBox::existing()->StaticText2
           << selfTest::existing()->StaticText1;
    for (QLabel* label : labels) {
        QVERIFY(QTest::qWaitForWindowExposed(label->window()));
        QVERIFY2(label->palette().color(label->foregroundRole()) == QColor(Qt::black),
                 qPrintable(label->objectName() + QLatin1Char(' ')
                            + label->palette().color(label->foregroundRole()).name()));
    }
}

ORELODE_TEST_MAIN(TestWindowCaptions)
#include "tst_window_captions.moc"
