#include "core/count.h"
#include "core/display_string.h"
#include "mining/occurrence_plot.h"
#include "mining/window1.h"
#include "support/fake_desktop.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace orelode;

namespace {

// Right-clicks `control` and chooses the entry named `entry` in its menu.
void chooseFromMenuOf(QWidget* control, const QString& entry)
{
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (QAction* chosen = menu->findChild<QAction*>(entry))
                chosen->trigger();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(control, &click);
}

QString grouped(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// Reads an SVG file back with Python's XML parser (read_svg.py); on a
// malformed file, `error` says why.
QJsonObject parsedSvg(const QByteArray& svg, QByteArray& error)
{
    QProcess p;
    p.start(QStringLiteral(ORELODE_PYTHON), {QStringLiteral(ORELODE_SVG_READER)});
    p.write(svg);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = "the SVG reader failed: " + p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

bool isPaper(QRgb c)
{
    return c == qRgb(255, 255, 255);
}

// 2,000 dots with "x" at 0 and 1 (the first pixel), five ten bytes apart
// from 900 (45–50% of the text, where it is densest) and at 1500; "y" at 50
// and 1990. One byte a character: Char # is the offset plus one.
const std::vector<int> kXs = {0, 1, 900, 910, 920, 930, 940, 1500};
std::string dotsFixture()
{
    std::string text(2000, '.');
    for (const int at : kXs)
        text[std::size_t(at)] = 'x';
    text[50] = 'y';
    text[1990] = 'y';
    return text;
}

// 2,000 dots with "x" at the given offsets.
QString xsAt(const QList<int>& offsets)
{
    QString text(2000, QLatin1Char('.'));
    for (const int at : offsets)
        text[at] = QLatin1Char('x');
    return text;
}

const QRgb kMarker = qRgb(214, 40, 40);

// What the strips told assistive tools, while a test listens (Qt passes
// nothing on here: no tool listens on the offscreen platform).
struct Told {
    QAccessible::Event type;
    QObject* object;
};
std::vector<Told> told;
void listen(QAccessibleEvent* event)
{
    told.push_back({event->type(), event->object()});
}
int timesTold(QAccessible::Event type, QObject* object)
{
    return int(std::count_if(told.begin(), told.end(), [&](const Told& t) { return t.type == type && t.object == object; }));
}

} // namespace

class TestOccurrencePlot : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneStripPerStringInUse();
    void aLoneOccurrenceShowsBesideABusyOne();
    void stripsWiderThanTheFineBins();
    void clickShowsTheOccurrenceAsFindDoes_data();
    void clickShowsTheOccurrenceAsFindDoes();
    void exportPlot_data();
    void exportPlot();
    void exportFailsWithAMessage();
    void aChangedTextMakesThePlotStale();
    void aTextInManyPiecesPlotsAsAFreshOne();
    void tabGoesFromStripToStrip();
    void keysMoveBetweenStripsAndOccurrences_data();
    void keysMoveBetweenStripsAndOccurrences();
    void returnShowsTheOccurrenceAsAClickDoes();
    void aStripSaysWhatItShows_data();
    void aStripSaysWhatItShows();
    void assistiveToolsAreToldOfChanges();
    void escapeAndCtrlWClose_data();
    void escapeAndCtrlWClose();

private:
    // Opens the plot from the slot grid's menu and waits for it to show.
    OccurrencePlot* openPlot();
    QWidget* strip(int slot) const { return plot->findChild<QWidget*>(QStringLiteral("Strip%1").arg(slot)); }
    QString label(const QString& name) const { return plot->findChild<QLabel*>(name)->text(); }
    // The strip's pixel that holds byte `offset`: over a text of fewer bytes
    // than the plot's fine bins, the bytes are binned one by one.
    int pixelOf(int slot, std::uint64_t offset) const
    {
        return int(offset * std::uint64_t(strip(slot)->width()) / text().size());
    }
    std::string text() const { return w->EditField1->text(); }
    QRgb colourAt(int slot, int pixel) const
    {
        return strip(slot)->grab().toImage().pixel(pixel, strip(slot)->height() / 2);
    }
    // The pointer moved onto the strip (sent to it: the main window may lie
    // over the plot on the offscreen screen).
    void hover(int slot, int pixel)
    {
        const QPoint at(pixel, strip(slot)->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, strip(slot)->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(strip(slot), &move);
    }
    void click(int slot, int pixel)
    {
        QTest::mouseClick(strip(slot), Qt::LeftButton, {}, QPoint(pixel, strip(slot)->height() / 2));
    }
    // The fixture's strings in slots 1 to 3 ("q" occurs nowhere), the plot
    // open and the active window, the keyboard on its first strip.
    bool openDotsPlot();
    // A key pressed where the keyboard is, as a person presses it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    // The slot of the strip with the keyboard, or 0.
    int focusedSlot() const
    {
        for (int slot = 1; slot <= 28; ++slot) {
            if (strip(slot) && strip(slot)->hasFocus())
                return slot;
        }
        return 0;
    }
    QAccessibleInterface* accessible(int slot) const { return QAccessible::queryAccessibleInterface(strip(slot)); }

    Window1* w = nullptr;
    OccurrencePlot* plot = nullptr;
};

void TestOccurrencePlot::init()
{
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    fakeDesktop().errors.clear();
    fakeDesktop().saveAnswers.clear();
}

void TestOccurrencePlot::cleanup()
{
    // The plot goes with its main window, deleted rather than closed:
    // closing the main window quits the program.
    delete w;
    plot = nullptr;
    OccurrencePlot::accessibilityListener = nullptr;
    told.clear();
}

OccurrencePlot* TestOccurrencePlot::openPlot()
{
    chooseFromMenuOf(w->hits[0], QStringLiteral("PlotOccurrences"));
    plot = w->findChild<OccurrencePlot*>();
    if (plot && !QTest::qWaitForWindowExposed(plot))
        return nullptr;
    return plot;
}

void TestOccurrencePlot::oneStripPerStringInUse()
{
    // Slots 2 and 3 are empty or one space and count nothing: no strip.
    const std::string longString(120, 'x');
    const QString given[] = {QStringLiteral("ab"), QString(), QStringLiteral(" "), QStringLiteral(" a"),
                             QString::fromStdString(longString), QStringLiteral("\u00e9")};
    QString text = QStringLiteral("ab \u00e9 a").repeated(500) + QString::fromStdString(longString + "y");
    w->EditField1->setPlainText(text);
    for (int k = 0; k < 6; ++k)
        w->strings[k]->setText(given[k]);
    w->strings[27]->setText(QStringLiteral("b"));
    QVERIFY(openPlot());
    QCOMPARE(plot->windowTitle(), QStringLiteral("Plot Occurrences"));

    const std::string utf8 = text.toStdString();
    const QList<int> used = {1, 4, 5, 6, 28};
    int lastY = -1;
    for (int slot = 1; slot <= 28; ++slot) {
        QWidget* s = strip(slot);
        QCOMPARE(s != nullptr, used.contains(slot));
        if (!s)
            continue;
        QVERIFY(s->y() > lastY); // in slot order, from the top
        lastY = s->y();
        const QString pattern = w->strings[slot - 1]->text();
        QCOMPARE(label(QStringLiteral("Count%1").arg(slot)), grouped(countOccurrences(utf8, pattern.toStdString())));
        const QString shown = QString::fromStdString(displayString(pattern.toStdString()));
        auto* name = plot->findChild<QLabel*>(QStringLiteral("Name%1").arg(slot));
        QVERIFY(name->toolTip().endsWith(shown));
        if (slot == 5) {
            QVERIFY2(name->text().contains(QChar(0x2026)) && name->text().size() < shown.size(), qPrintable(name->text()));
            QVERIFY(name->text().startsWith(QLatin1Char('"')) && name->text().endsWith(QLatin1Char('"')));
        } else {
            QCOMPARE(name->text(), shown); // " a" in quotes: its blank shows
        }
    }
    QCOMPARE(label(QStringLiteral("Count1")), QStringLiteral("500"));
    QCOMPARE(label(QStringLiteral("Count4")), QStringLiteral("500"));
    QCOMPARE(label(QStringLiteral("Count5")), QStringLiteral("1"));
    // The strips are as wide as the window allows.
    const int before = strip(1)->width();
    plot->resize(plot->width() + 300, plot->height());
    QTRY_COMPARE(strip(1)->width(), before + 300);
    QCOMPARE(strip(28)->width(), before + 300);
}

void TestOccurrencePlot::aLoneOccurrenceShowsBesideABusyOne()
{
    // A hundred occurrences in the first bytes, one in the middle: the busy
    // pixel is darkest, the lone one still clearly dark, the rest paper.
    const std::string text = std::string(100, 'a') + std::string(900, '.') + "a" + std::string(1000, '.');
    w->EditField1->setPlainText(QString::fromStdString(text));
    w->strings[0]->setText(QStringLiteral("a"));
    QVERIFY(openPlot());
    const int busy = pixelOf(1, 0);
    const int lone = pixelOf(1, 1000);
    QVERIFY(lone > busy + 2);
    const QRgb busyColour = colourAt(1, busy);
    const QRgb loneColour = colourAt(1, lone);
    QVERIFY2(qGray(loneColour) < 160, qPrintable(QString::number(qGray(loneColour))));
    QVERIFY(qGray(busyColour) < qGray(loneColour));
    QVERIFY(isPaper(colourAt(1, lone - 1)));
    QVERIFY(isPaper(colourAt(1, lone + 1)));
    QVERIFY(isPaper(colourAt(1, strip(1)->width() - 1)));
}

void TestOccurrencePlot::stripsWiderThanTheFineBins()
{
    // Strips wider than the plot's fine bins: the text is binned again as
    // finely as they are wide, so that no pixel is left out.
    const int size = OccurrencePlot::kFineBins + 1000;
    std::string text(std::size_t(size), '.');
    text.replace(std::size_t(size) - 2000, 6, "needle");
    w->EditField1->setPlainText(QString::fromStdString(text));
    w->strings[0]->setText(QStringLiteral("."));
    w->strings[1]->setText(QStringLiteral("needle"));
    QVERIFY(openPlot());
    plot->resize(plot->width() - strip(1)->width() + size - 50, plot->height());
    QTRY_COMPARE(strip(1)->width(), size - 50);
    // Every pixel but the needle's holds a dot.
    const QImage dots = strip(1)->grab().toImage();
    const int needleFrom = pixelOf(1, std::uint64_t(size) - 2000);
    const int needleTo = pixelOf(1, std::uint64_t(size) - 2000 + 6);
    QVERIFY(needleTo - needleFrom <= 6);
    for (int x = 0; x < dots.width(); ++x) {
        if (x < needleFrom || x > needleTo)
            QVERIFY2(!isPaper(dots.pixel(x, dots.height() / 2)), qPrintable(QString::number(x)));
    }
    click(2, pixelOf(2, std::uint64_t(size) - 2000));
    QCOMPARE(w->PValue->text(), QString::number(size - 2000 + 1));
}

void TestOccurrencePlot::clickShowsTheOccurrenceAsFindDoes_data()
{
    // The strips re-bin as the window's width changes.
    QTest::addColumn<int>("widen");
    QTest::newRow("as opened") << 0;
    QTest::newRow("narrower") << -250;
    QTest::newRow("wider") << 700;
}

void TestOccurrencePlot::clickShowsTheOccurrenceAsFindDoes()
{
    QFETCH(int, widen);
    // Characters of two and four bytes before the occurrences: the plot
    // counts characters as Find does.
    const QString line = QStringLiteral("h\u00e9llo w\u00f6rld \U0001F600 and more words\n");
    const QString text = line.repeated(20) + QStringLiteral("a needle ") + line.repeated(30) +
                         QStringLiteral("the second needle\n") + line.repeated(20);
    w->EditField1->setPlainText(text);
    w->strings[0]->setText(QStringLiteral("needle"));
    w->strings[1]->setText(QStringLiteral("o"));
    QTest::mouseClick(w->StartMining, Qt::LeftButton);

    // What Find shows for the first needle; Find Next then goes to the second.
    w->FindString->setText(QStringLiteral("needle"));
    QTest::mouseClick(w->Find, Qt::LeftButton);
    const QString charNumber = w->PValue->text();
    const QString row = w->Row->text();
    const QString scrollRow = w->CurrentRow->text();
    const std::pair selection{w->EditField1->selectionStart(), w->EditField1->selectionEnd()};
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("needle"));
    QTest::mouseClick(w->FindAgain, Qt::LeftButton);
    const QString nextCharNumber = w->PValue->text();
    QVERIFY(nextCharNumber != charNumber);

    QVERIFY(openPlot());
    if (widen != 0) {
        const int before = strip(1)->width();
        plot->resize(plot->width() + widen, plot->height());
        QTRY_COMPARE(strip(1)->width(), before + widen);
    }
    const int pixel = pixelOf(1, w->EditField1->text().find("needle"));

    // A pixel with none: nothing happens.
    hover(1, pixel - 3);
    QCOMPARE(label(QStringLiteral("Position")), QStringLiteral("No occurrence of \"needle\" here."));
    click(1, pixel - 3);
    QCOMPARE(w->PValue->text(), nextCharNumber);

    hover(1, pixel);
    QCOMPARE(label(QStringLiteral("Position")), QStringLiteral("Character %1 of %2: \"needle\"")
                                                    .arg(grouped(charNumber.toLongLong()), grouped(text.toUcs4().size())));
    click(1, pixel);
    QCOMPARE(w->PValue->text(), charNumber);
    QCOMPARE(w->Row->text(), row);
    QCOMPARE(w->CurrentRow->text(), scrollRow);
    QCOMPARE((std::pair{w->EditField1->selectionStart(), w->EditField1->selectionEnd()}), selection);
    // Find Next goes on from there.
    QTest::mouseClick(w->FindAgain, Qt::LeftButton);
    QCOMPARE(w->PValue->text(), nextCharNumber);
}

void TestOccurrencePlot::exportPlot_data()
{
    // The file's suffix decides the format; a name without one takes the
    // chosen type's.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("PNG") << "plot.png" << 0 << "plot.png";
    QTest::newRow("SVG") << "plot.svg" << 0 << "plot.svg";
    QTest::newRow("suffix over type") << "plot.PNG" << 1 << "plot.PNG";
    QTest::newRow("SVG, suffix added") << "plot" << 1 << "plot.svg";
    QTest::newRow("PNG, suffix added") << "plot" << 0 << "plot.png";
}

void TestOccurrencePlot::exportPlot()
{
    QFETCH(QString, answer);
    QFETCH(int, type);
    QFETCH(QString, written);
    const std::string tricky = "<a & \"b\">";
    const std::string text = std::string(600, '.') + tricky + std::string(400, '.') + "end";
    w->EditField1->setPlainText(QString::fromStdString(text));
    w->strings[0]->setText(QStringLiteral("end"));
    w->strings[2]->setText(QString::fromStdString(tricky));
    QVERIFY(openPlot());
    // The keyboard on the first strip, its occurrence current: the window
    // shows the ring and the mark; the file holds neither.
    plot->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(plot));
    strip(1)->setFocus();
    QTest::keyClick(strip(1), Qt::Key_End);
    const QColor ring = strip(1)->palette().color(QPalette::Highlight);
    const QPoint ringAt(strip(1)->width() / 2, 0);
    QCOMPARE(QColor(strip(1)->grab().toImage().pixel(ringAt)), ring);
    QCOMPARE(colourAt(1, pixelOf(1, text.size() - 3)), kMarker);
    QTemporaryDir dir;
    FakeDesktop& desktop = fakeDesktop();
    desktop.saveAnswers.push_back({dir.filePath(answer), type});
    QTest::mouseClick(plot->findChild<QPushButton*>(QStringLiteral("Export")), Qt::LeftButton);
    QCOMPARE(desktop.saveTitles.last(), QStringLiteral("Export Plot"));
    QCOMPARE(desktop.saveTypes, (QStringList{QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")}));
    QVERIFY(desktop.errors.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    QWidget* area = plot->findChild<QWidget*>(QStringLiteral("Plot"));
    const int pixel = pixelOf(3, 600);
    const QPoint tick = strip(3)->geometry().topLeft() + QPoint(pixel, strip(3)->height() / 2);
    if (QFileInfo(written).suffix().toLower() == QLatin1String("png")) {
        const QImage image = QImage::fromData(bytes, "PNG");
        QCOMPARE(image.size(), area->size());
        QCOMPARE(image.pixel(tick), colourAt(3, pixel));
        QVERIFY(!isPaper(image.pixel(tick)));
        QVERIFY(isPaper(image.pixel(tick + QPoint(3, 0))));
        QVERIFY(QColor(image.pixel(strip(1)->geometry().topLeft() + ringAt)) != ring);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QVERIFY(image.pixel(x, y) != kMarker);
        }
    } else {
        QByteArray error;
        const QJsonObject svg = parsedSvg(bytes, error);
        QVERIFY2(!svg.isEmpty(), error.constData());
        QCOMPARE(svg[QLatin1String("width")].toInt(), area->width());
        QCOMPARE(svg[QLatin1String("height")].toInt(), area->height());
        QStringList texts;
        for (const QJsonValue& t : svg[QLatin1String("texts")].toArray())
            texts << QString::fromUtf8(QByteArray::fromHex(t.toString().toLatin1()));
        QCOMPARE(texts, (QStringList{QStringLiteral("\"end\""), QStringLiteral("1"),
                                     QString::fromStdString(displayString(tricky)), QStringLiteral("1")}));
        // The strip's one tick, of the colour it shows, where it shows it.
        QStringList ticks;
        for (const QJsonValue& r : svg[QLatin1String("groups")].toObject()[QLatin1String("strip3")].toArray()) {
            const QJsonArray rect = r.toArray();
            if (rect[1].toInt() < strip(3)->width())
                ticks << QStringLiteral("%1+%2 %3").arg(rect[0].toInt()).arg(rect[1].toInt()).arg(rect[4].toString());
        }
        QCOMPARE(ticks, QStringList{QStringLiteral("%1+1 %2").arg(tick.x()).arg(QColor(colourAt(3, pixel)).name())});
    }
}

void TestOccurrencePlot::exportFailsWithAMessage()
{
    // A folder where the file should go: the message says so, nothing is
    // written; a cancelled dialog writes nothing either.
    w->EditField1->setPlainText(QStringLiteral("abc"));
    w->strings[0]->setText(QStringLiteral("b"));
    QVERIFY(openPlot());
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.png")));
    FakeDesktop& desktop = fakeDesktop();
    desktop.saveAnswers.push_back({dir.filePath(QStringLiteral("taken.png")), 0});
    auto* exportButton = plot->findChild<QPushButton*>(QStringLiteral("Export"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QCOMPARE(desktop.errors, QStringList{QStringLiteral("Cannot save the plot in \"%1\": it is a folder, not a file.")
                                             .arg(dir.filePath(QStringLiteral("taken.png")))});
    QTest::mouseClick(exportButton, Qt::LeftButton); // no answer left: cancelled
    QCOMPARE(desktop.errors.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("taken.png")});
}

void TestOccurrencePlot::aChangedTextMakesThePlotStale()
{
    w->EditField1->setPlainText(QString(500, QLatin1Char('.')) + QStringLiteral("needle") + QString(500, QLatin1Char('.')));
    w->strings[0]->setText(QStringLiteral("needle"));
    QVERIFY(openPlot());
    auto* note = plot->findChild<QLabel*>(QStringLiteral("Stale"));
    auto* refresh = plot->findChild<QPushButton*>(QStringLiteral("Refresh"));
    QVERIFY(!note->isVisible() && !refresh->isVisible());
    const int pixel = pixelOf(1, 500);

    // The text changes: the note says so; the old ticks lead nowhere.
    w->EditField1->setSelection(0, 0);
    QTest::keyClicks(w->EditField1, QStringLiteral("needle "));
    QVERIFY(note->isVisible() && refresh->isVisible());
    QCOMPARE(note->text(), QStringLiteral("The text has changed since this plot was made."));
    w->PValue->clear();
    hover(1, pixel);
    QCOMPARE(label(QStringLiteral("Position")), QString());
    click(1, pixel);
    QCOMPARE(w->PValue->text(), QString());
    QCOMPARE(label(QStringLiteral("Count1")), QStringLiteral("1"));

    // Refresh takes the text as it is now.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(!note->isVisible());
    QCOMPARE(label(QStringLiteral("Count1")), QStringLiteral("2"));
    click(1, pixelOf(1, 0));
    QCOMPARE(w->PValue->text(), QStringLiteral("1"));
    click(1, pixelOf(1, 507));
    QCOMPARE(w->PValue->text(), QStringLiteral("508"));
}

void TestOccurrencePlot::aTextInManyPiecesPlotsAsAFreshOne()
{
    // The text typed into, pasted into and edited: the main window holds it
    // in many pieces, with borders inside the needles. Loaded afresh, the
    // same text is one piece. The plot shows the same either way: counts,
    // strips, what each pixel is on, and where a click goes.
    const QString line = QStringLiteral("h\u00e9llo w\u00f6rld \U0001F600 a needle here\n");
    w->EditField1->setPlainText(line.repeated(60));
    platform::TextArea* area = w->EditField1;
    std::vector<std::size_t> needles;
    for (std::size_t at = text().find("needle"); at != std::string::npos; at = text().find("needle", at + 1))
        needles.insert(needles.begin(), at); // the last first: an edit moves none still to come
    for (std::size_t k = 0; k < needles.size(); k += 2) {
        // "ee" typed over, "\u00e9 " pasted before the needle.
        area->setSelection(needles[k] + 1, needles[k] + 3);
        QTest::keyClicks(area, QStringLiteral("ee"));
        area->setCursorPosition(needles[k]);
        QGuiApplication::clipboard()->setText(QStringLiteral("\u00e9 "));
        area->paste();
    }
    QVERIFY(area->document().pieceCount() > 20);
    w->strings[0]->setText(QStringLiteral("needle"));
    w->strings[1]->setText(QStringLiteral("e"));
    w->strings[2]->setText(QStringLiteral("\u00e9 n"));
    const auto shown = [&] {
        QStringList seen;
        for (const int slot : {1, 2, 3}) {
            seen << label(QStringLiteral("Count%1").arg(slot));
            const QImage strip = this->strip(slot)->grab().toImage();
            seen << QString::number(qHashBits(strip.constBits(), std::size_t(strip.sizeInBytes())));
        }
        for (int pixel = 0; pixel < strip(1)->width(); ++pixel) {
            hover(1, pixel);
            if (!label(QStringLiteral("Position")).startsWith(QStringLiteral("No occurrence"))) {
                click(1, pixel);
                seen << QStringLiteral("%1: %2, %3").arg(pixel).arg(label(QStringLiteral("Position")), w->PValue->text());
            }
        }
        return seen;
    };
    QVERIFY(openPlot());
    const QStringList inPieces = shown();
    QCOMPARE(inPieces.size(), 6 + 60);
    delete plot;

    area->setPlainText(QString::fromStdString(text()));
    QCOMPARE(area->document().pieceCount(), std::size_t(1));
    QVERIFY(openPlot());
    QCOMPARE(shown(), inPieces);
}

bool TestOccurrencePlot::openDotsPlot()
{
    w->EditField1->setPlainText(QString::fromStdString(dotsFixture()));
    w->strings[0]->setText(QStringLiteral("x"));
    w->strings[1]->setText(QStringLiteral("q"));
    w->strings[2]->setText(QStringLiteral("y"));
    if (!openPlot())
        return false;
    plot->activateWindow();
    return QTest::qWaitForWindowActive(plot) && QApplication::focusWidget() == strip(1);
}

void TestOccurrencePlot::tabGoesFromStripToStrip()
{
    QVERIFY(openDotsPlot());
    auto* exportButton = plot->findChild<QPushButton*>(QStringLiteral("Export"));
    const QColor ring = strip(1)->palette().color(QPalette::Highlight);
    const int middle = strip(1)->width() / 2;
    QCOMPARE(QColor(strip(1)->grab().toImage().pixel(middle, 0)), ring);
    // Tab and Shift+Tab: the strips in order, then Export, and round.
    const QList<QWidget*> forward = {strip(2), strip(3), exportButton, strip(1)};
    for (QWidget* next : forward) {
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), exportButton);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), strip(3));
    // Only the strip with the keyboard wears the ring.
    QCOMPARE(QColor(strip(3)->grab().toImage().pixel(middle, 0)), ring);
    QVERIFY(QColor(strip(1)->grab().toImage().pixel(middle, 0)) != ring);
}

void TestOccurrencePlot::keysMoveBetweenStripsAndOccurrences_data()
{
    // From the first strip, none of its occurrences current yet. `at` is the
    // current occurrence's offset on the strip with the keyboard, -1 none.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("position");
    auto xAt = [](int index) {
        return QStringLiteral("Character %1 of 2,000: \"x\", occurrence %2 of 8")
            .arg(grouped(kXs[std::size_t(index)] + 1))
            .arg(index + 1);
    };
    const QString noQ = QStringLiteral("No occurrence of \"q\" in the text.");
    QTest::newRow("none yet") << QList<int>{} << 1 << -1 << QStringLiteral("\"x\": 8 occurrences");
    QTest::newRow("Right: the first") << QList<int>{Qt::Key_Right} << 1 << 0 << xAt(0);
    QTest::newRow("Left: the first") << QList<int>{Qt::Key_Left} << 1 << 0 << xAt(0);
    QTest::newRow("Right, Right") << QList<int>{Qt::Key_Right, Qt::Key_Right} << 1 << 1 << xAt(1);
    QTest::newRow("Right, Right, Left") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left} << 1 << 0 << xAt(0);
    QTest::newRow("Left at the first") << QList<int>{Qt::Key_Home, Qt::Key_Left} << 1 << 0 << xAt(0);
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 1 << 1500 << xAt(7);
    QTest::newRow("Right at the last") << QList<int>{Qt::Key_End, Qt::Key_Right} << 1 << 1500 << xAt(7);
    QTest::newRow("End, Left") << QList<int>{Qt::Key_End, Qt::Key_Left} << 1 << 940 << xAt(6);
    QTest::newRow("End, Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 1 << 0 << xAt(0);
    // Page Down: the first of the next pixel with any, past 101 in 100's.
    QTest::newRow("Page Down") << QList<int>{Qt::Key_Right, Qt::Key_PageDown} << 1 << 900 << xAt(2);
    QTest::newRow("Page Down twice") << QList<int>{Qt::Key_Right, Qt::Key_PageDown, Qt::Key_PageDown} << 1 << 910
                                     << xAt(3);
    QTest::newRow("Page Down at the last") << QList<int>{Qt::Key_End, Qt::Key_PageDown} << 1 << 1500 << xAt(7);
    QTest::newRow("Page Up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 1 << 940 << xAt(6);
    QTest::newRow("Page Up to a pixel's first") << QList<int>{Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageUp} << 1
                                                << 0 << xAt(0);
    QTest::newRow("Page Up in the first pixel") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_PageUp} << 1
                                                << 1 << xAt(1);
    QTest::newRow("keypad Enter: nothing moves") << QList<int>{Qt::Key_End, Qt::Key_Enter} << 1 << 1500 << xAt(7);
    QTest::newRow("Up at the top") << QList<int>{Qt::Key_Up} << 1 << -1 << QStringLiteral("\"x\": 8 occurrences");
    QTest::newRow("Down: a strip of none") << QList<int>{Qt::Key_Down} << 2 << -1 << noQ;
    QTest::newRow("keys on a strip of none")
        << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Left, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown,
                      Qt::Key_PageUp, Qt::Key_Return}
        << 2 << -1 << noQ;
    QTest::newRow("Down, Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 3 << -1
                                << QStringLiteral("\"y\": 2 occurrences");
    QTest::newRow("Down at the bottom") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_End} << 3
                                        << 1990 << QStringLiteral("Character 1,991 of 2,000: \"y\", occurrence 2 of 2");
    QTest::newRow("each strip keeps its own")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_Up, Qt::Key_Up}
        << 1 << 1 << xAt(1);
}

void TestOccurrencePlot::keysMoveBetweenStripsAndOccurrences()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, slot);
    QFETCH(int, at);
    QFETCH(QString, position);
    QVERIFY(openDotsPlot());
    QCOMPARE(label(QStringLiteral("Position")), QStringLiteral("\"x\": 8 occurrences"));
    for (const int key : keys)
        press(key);
    QCOMPARE(focusedSlot(), slot);
    QCOMPARE(label(QStringLiteral("Position")), position);
    // The current occurrence is marked where it is, and only there.
    const QImage drawn = strip(slot)->grab().toImage();
    const int y = drawn.height() / 2;
    QList<int> marked;
    for (int x = 0; x < drawn.width(); ++x) {
        if (drawn.pixel(x, y) == kMarker)
            marked << x;
    }
    if (at < 0) {
        QCOMPARE(marked, QList<int>{});
    } else {
        // A bar three pixels wide, cut at the strip's ends.
        const int pixel = pixelOf(slot, std::uint64_t(at));
        QVERIFY(marked.contains(pixel));
        QVERIFY2(marked.front() >= pixel - 1 && marked.back() <= pixel + 1, qPrintable(QString::number(pixel)));
    }
    // The pointer says what it is on; off the strips, the keyboard's again.
    hover(1, pixelOf(1, 1500));
    QCOMPARE(label(QStringLiteral("Position")), QStringLiteral("Character 1,501 of 2,000: \"x\""));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip(1), &leave);
    QCOMPARE(label(QStringLiteral("Position")), position);
}

void TestOccurrencePlot::returnShowsTheOccurrenceAsAClickDoes()
{
    QVERIFY(openDotsPlot());
    // What a click on the pixel of 900 shows in the main window.
    click(1, pixelOf(1, 900));
    const QString charNumber = w->PValue->text();
    QCOMPARE(charNumber, QStringLiteral("901"));
    const std::pair selection{w->EditField1->selectionStart(), w->EditField1->selectionEnd()};
    QCOMPARE(QString::fromStdString(w->EditField1->selectedText()), QStringLiteral("x"));
    // The click made it the current one: the keys go on from there.
    QCOMPARE(QApplication::focusWidget(), strip(1));
    press(Qt::Key_Right);
    QCOMPARE(label(QStringLiteral("Position")), QStringLiteral("Character 911 of 2,000: \"x\", occurrence 4 of 8"));
    press(Qt::Key_Return);
    QCOMPARE(w->PValue->text(), QStringLiteral("911"));
    QCOMPARE(QApplication::focusWidget(), strip(1)); // the plot keeps the keyboard

    // Back to it by keys, Return and keypad Enter show what the click showed.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        press(Qt::Key_Left);
        press(key);
        QCOMPARE(w->PValue->text(), charNumber);
        QCOMPARE((std::pair{w->EditField1->selectionStart(), w->EditField1->selectionEnd()}), selection);
        press(Qt::Key_Right);
        press(key);
        QCOMPARE(w->PValue->text(), QStringLiteral("911"));
    }
    // Return with no occurrence current shows nothing.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    w->PValue->clear();
    press(Qt::Key_Return);
    QCOMPARE(w->PValue->text(), QString());
}

void TestOccurrencePlot::aStripSaysWhatItShows_data()
{
    // The string in slot 1, over 2,000 bytes; after `keys` on its strip.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("string");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    const QString dots = QString::fromStdString(dotsFixture());
    const QString keysHelp =
        QStringLiteral(" Left and Right go from occurrence to occurrence; Return shows it in the main window.");
    auto about = [&](const QString& what) { return QStringLiteral("Search string 1, ") + what + keysHelp; };
    const QString densest = about(QStringLiteral("8 occurrences, densest at 45\u201350% of the text."));
    QTest::newRow("densest in one place") << dots << "x" << QList<int>{} << "\"x\": 8 occurrences" << densest;
    QTest::newRow("an occurrence current") << dots << "x" << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
                                           << "\"x\": occurrence 3 of 8, Char # 901" << densest;
    QTest::newRow("the last current") << dots << "x" << QList<int>{Qt::Key_End}
                                      << "\"x\": occurrence 8 of 8, Char # 1,501" << densest;
    QTest::newRow("none") << dots << "q" << QList<int>{Qt::Key_Right} << "\"q\": no occurrences"
                          << "Search string 1 does not occur in the text.";
    QTest::newRow("two places") << dots << "y" << QList<int>{} << "\"y\": 2 occurrences"
                                << about(QStringLiteral("2 occurrences, densest at 0\u20135% and 95\u2013100% of the text."));
    QTest::newRow("neighbouring twentieths") << xsAt({150, 160, 250, 260, 1200}) << "x" << QList<int>{}
                                             << "\"x\": 5 occurrences"
                                             << about(QStringLiteral("5 occurrences, densest at 5\u201315% of the text."));
    QTest::newRow("many places") << xsAt({150, 350, 550, 750, 950}) << "x" << QList<int>{} << "\"x\": 5 occurrences"
                                 << about(QStringLiteral("5 occurrences, densest at 5\u201310%, 15\u201320% and 3 other "
                                                         "places of the text."));
    QTest::newRow("one") << xsAt({1000}) << "x" << QList<int>{Qt::Key_Home} << "\"x\": occurrence 1 of 1, Char # 1,001"
                         << about(QStringLiteral("1 occurrence, at 50\u201355% of the text."));
    QTest::newRow("evenly") << QStringLiteral("x.").repeated(1000) << "x" << QList<int>{} << "\"x\": 1,000 occurrences"
                            << about(QStringLiteral("1,000 occurrences, spread evenly over the text."));
}

void TestOccurrencePlot::aStripSaysWhatItShows()
{
    QFETCH(QString, text);
    QFETCH(QString, string);
    QFETCH(QList<int>, keys);
    QFETCH(QString, name);
    QFETCH(QString, description);
    w->EditField1->setPlainText(text);
    w->strings[0]->setText(string);
    QVERIFY(openPlot());
    plot->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(plot));
    for (const int key : keys)
        press(key);
    QAccessibleInterface* element = accessible(1);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::Chart);
    QVERIFY(element->state().focusable && element->state().focused);
    QCOMPARE(element->text(QAccessible::Name), name);
    QCOMPARE(element->text(QAccessible::Description), description);
    // The count beside it is named for what it counts, and reads as its number.
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(plot->findChild<QLabel*>(QStringLiteral("Count1")));
    QVERIFY(count->text(QAccessible::Name).startsWith(QStringLiteral("Occurrences of search string 1")));
    QCOMPARE(count->text(QAccessible::Value), label(QStringLiteral("Count1")));
}

void TestOccurrencePlot::assistiveToolsAreToldOfChanges()
{
    QVERIFY(openDotsPlot());
    OccurrencePlot::accessibilityListener = listen;

    // The keyboard comes to a strip: it is told, with what the strip says.
    press(Qt::Key_Down);
    QCOMPARE(timesTold(QAccessible::Focus, strip(2)), 1);
    press(Qt::Key_Up);
    QCOMPARE(timesTold(QAccessible::Focus, strip(1)), 1);
    QCOMPARE(timesTold(QAccessible::NameChanged, strip(1)), 0);

    // Another occurrence: a new name; the rest of what it says stays.
    press(Qt::Key_Right);
    QCOMPARE(timesTold(QAccessible::NameChanged, strip(1)), 1);
    press(Qt::Key_End);
    QCOMPARE(timesTold(QAccessible::NameChanged, strip(1)), 2);
    QCOMPARE(accessible(1)->text(QAccessible::Name), QStringLiteral("\"x\": occurrence 8 of 8, Char # 1,501"));
    QCOMPARE(timesTold(QAccessible::DescriptionChanged, strip(1)), 0);
    // Nowhere further to go: nothing new to tell.
    press(Qt::Key_Right);
    press(Qt::Key_PageDown);
    QCOMPARE(timesTold(QAccessible::NameChanged, strip(1)), 2);
    // The mouse on another pixel tells nothing; a click on an occurrence
    // makes it the current one, and that is told.
    hover(1, pixelOf(1, 900));
    QCOMPARE(timesTold(QAccessible::NameChanged, strip(1)), 2);
    click(1, pixelOf(1, 900));
    QCOMPARE(timesTold(QAccessible::NameChanged, strip(1)), 3);
    QCOMPARE(accessible(1)->text(QAccessible::Name), QStringLiteral("\"x\": occurrence 3 of 8, Char # 901"));

    // The text changes: every strip says so.
    w->EditField1->setSelection(0, 0);
    QTest::keyClicks(w->EditField1, QStringLiteral("x"));
    for (const int slot : {1, 2, 3}) {
        QCOMPARE(timesTold(QAccessible::DescriptionChanged, strip(slot)), 1);
        QVERIFY(accessible(slot)->text(QAccessible::Description).contains(QStringLiteral("The text has changed")));
    }
    QCOMPARE(accessible(1)->text(QAccessible::Name), QStringLiteral("\"x\""));
    // Its keys now lead nowhere, and Refresh says the new counts.
    plot->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(plot));
    strip(1)->setFocus();
    press(Qt::Key_End);
    QCOMPARE(accessible(1)->text(QAccessible::Name), QStringLiteral("\"x\""));
    QCOMPARE(label(QStringLiteral("Position")), QString());
    QTest::mouseClick(plot->findChild<QPushButton*>(QStringLiteral("Refresh")), Qt::LeftButton);
    QCOMPARE(timesTold(QAccessible::DescriptionChanged, strip(1)), 2);
    QCOMPARE(accessible(1)->text(QAccessible::Name), QStringLiteral("\"x\": 9 occurrences"));
}

void TestOccurrencePlot::escapeAndCtrlWClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestOccurrencePlot::escapeAndCtrlWClose()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QVERIFY(openDotsPlot());
    press(Qt::Key_End); // on a strip with an occurrence current
    QPointer<OccurrencePlot> open(plot);
    QCOMPARE(QAccessible::queryAccessibleInterface(plot)->role(), QAccessible::Window);
    press(key, modifiers);
    QTRY_VERIFY(!open); // closed, and gone
    QVERIFY(w->isVisible());
}

ORELODE_TEST_MAIN(TestOccurrencePlot)
#include "tst_occurrence_plot.moc"
