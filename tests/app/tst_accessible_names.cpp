#include "about/about_box.h"
#include "about/self_test.h"
#include "mining/occurrence_plot.h"
#include "mining/window1.h"
#include "support/http_test_server.h"
#include "support/test_main.h"
#include "support/window1_helpers.h"
#include "support/window_openers.h"

#include <QAccessible>
#include <QLabel>
#include <QMetaEnum>
#include <QRegularExpression>

#include <functional>
#include <set>

namespace {

// Whether a screen reader must be able to speak a name for an element of
// this role: the controls a person reaches with the keyboard or reads on the
// screen, and the windows themselves. Containers (a window's client area,
// panes, groupings), which a reader passes through, take no part; nor do
// scroll bars, which Qt names after nothing and a reader announces as the
// scroll bar of the area around them, pictures (a message box's icon),
// separators, and the items and cells of a list, whose text is their name.
// Whatever takes the keyboard focus, whatever its role, needs a name too.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::AlertMessage:
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::StaticText:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::ProgressBar:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// A name of digits alone ("8", "1,234", "2.3.0") says nothing of what the
// number counts.
bool saysWhat(const QString& name)
{
    static const QRegularExpression numberOnly(QStringLiteral("^[\\d\\s.,:#%+-]*$"));
    return !numberOnly.match(name).hasMatch();
}

QString roleName(QAccessible::Role role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// "Hit3 (platform::FittingLabel, StaticText)": what a developer looks for.
QString described(QAccessibleInterface* element)
{
    const QObject* object = element->object();
    return QStringLiteral("%1 (%2, %3)")
        .arg(object ? object->objectName() : QString(),
             object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("no object"),
             roleName(element->role()));
}

// What the walk over a window's accessibility tree found.
struct Walk {
    int checked = 0;     // elements that need a name: the window, and those of needsName()
    QStringList unnamed; // those without one, or named by a number alone, described
    // Object name -> what a reader speaks as its caption, the first of each:
    // the name of what labels it (Qt on Linux names a combo box after its
    // current item and tells its label by relation), else its own name.
    QMap<QString, QString> names;
};

void walk(QAccessibleInterface* element, Walk& found, std::set<QAccessible::Id>& seen, const QString& path)
{
    if (!element || !element->isValid() || !seen.insert(QAccessible::uniqueId(element)).second)
        return;
    const QString name = element->text(QAccessible::Name);
    const QString here = path.isEmpty() ? described(element) : path + QStringLiteral(" > ") + described(element);
    const QAccessible::State state = element->state();
    // What is hidden no reader presents; the tests show it where it shows.
    if (!state.invisible && (path.isEmpty() || state.focusable || needsName(element->role()))) {
        ++found.checked;
        if (name.trimmed().isEmpty() || !saysWhat(name))
            found.unnamed << here + (name.isEmpty() ? QString() : QStringLiteral(": \"%1\"").arg(name));
    }
    if (QObject* object = element->object();
        object && !object->objectName().isEmpty() && !found.names.contains(object->objectName())) {
        QString caption = name;
        for (const auto& [label, relation] : element->relations(QAccessible::Label))
            caption = label->text(QAccessible::Name);
        found.names.insert(object->objectName(), caption);
    }
    for (int i = 0; i < element->childCount(); ++i)
        walk(element->child(i), found, seen, here);
}

// Qt makes an interface when one is asked for, whether or not an assistive
// tool is active (none is on the offscreen platform): the walk needs no
// QAccessible::setActive().
Walk walkWindow(QWidget* window)
{
    Walk found;
    std::set<QAccessible::Id> seen;
    walk(QAccessible::queryAccessibleInterface(window), found, seen, {});
    return found;
}

using Names = QMap<QString, QString>;

// A label's text in a table of cases where any number will do.
const QString kAnyNumber = QStringLiteral("#");

// Brings a label that shows a value on screen and gives it.
using ShowLabel = std::function<QLabel*()>;

} // namespace

Q_DECLARE_METATYPE(ShowLabel)

class TestAccessibleNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void numbersStayReadable_data();
    void numbersStayReadable();

private:
    HttpTestServer server;
};

void TestAccessibleNames::initTestCase()
{
    // The update check asks this server, which takes the request and never
    // answers: the window stays as it is while the test looks at it.
    qputenv("ORELODE_MANIFEST_URL", server.url(QStringLiteral("/Updates/orelode.xml")).toEncoded());
    server.respond({{}, 0, 0, true});
    App::instance()->start();
}

void TestAccessibleNames::cleanup()
{
    window_openers::closeSecondaryWindows();
}

void TestAccessibleNames::everyControlIsNamed_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<int>("fewest"); // the walk must reach at least this many controls
    QTest::addColumn<Names>("names");

    // The window, twenty-eight slots of two controls each, eight buttons, two
    // fields and the text area, six number labels and ten captions (and the
    // menus).
    const int mainControls = 1 + 2 * Window1::kSlots + 8 + 3 + 6 + 10;
    const QMap<QString, std::pair<int, Names>> expected{
        {"main window",
         {mainControls, Names{{"String3", "Search string 3"},
                              {"Hit3", "Hits for search string 3"},
                              {"String28", "Search string 28"},
                              {"Hit14", "Hits for search string 14"},
                              {"EditField1", "Text"},
                              {"NoChars", "Total characters"},
                              {"AdHocString", "Ad Hoc String"},
                              {"AdHocHits", "Hits for the ad hoc string"},
                              {"FindString", "Find String"},
                              {"StartMining", "Start Mining"}}}},
        {"main window, Start Mining pressed",
         {mainControls, Names{{"Hit3", "Hits for search string 3: 8"}, {"Hit17", "Hits for search string 17: 16"}}}},
        {"main window, the file changed on disk",
         {mainControls + 3, Names{{"FileChangedNote", "The file changed on disk"},
                                  {"ReloadFile", "Reload"},
                                  {"KeepText", "Keep This Text"}}}},
        {"Help", {2, Names{{"TextArea1", "Help text"}}}},
        {"About", {8, Names{{"StaticText4", "Version: " + fakeDesktop().versionInfo.longVersion}, {"Kagi", "Support Pellmoor"}}}},
        {"self test", {4, Names{{"PushButton1", "Check for Updates"}}}},
        {"update, checking", {4, Names{{"ProgressBar1", "Checking for updates"}, {"PushButton1", "Cancel"}}}},
        {"update, newer version offered", {3, Names{{"ProgressBar1", "Checking for updates"}}}},
        {"occurrences", {8, Names{{"Rows", "Occurrences"}, {"Sort", "Sort:"}, {"Filter", "Filter by context"}}}},
        {"occurrences, filtered, sort list open", {10, Names{{"Filter", "Filter by context"}}}},
        {"occurrences, text changed", {8, Names{{"Refresh", "Refresh"}}}},
        {"plot",
         {7, Names{{"Count3", "Occurrences of search string 3: 8"},
                   {"Count17", "Occurrences of search string 17: 16"},
                   // The first strip has the focus: the label tells of it.
                   {"Position", "Position in the plot: \"ab\": 8 occurrences"}}}},
        {"plot, text changed", {8, Names{{"Refresh", "Refresh"}}}},
        {"progress window", {3, Names{{"Progress", "Orelode"}}}},
        {"message box", {3, Names{}}},
        {"question", {6, Names{}}},
    };
    const std::vector<WindowOpening> windows = everyWindow();
    QCOMPARE(qsizetype(windows.size()), expected.size()); // a window added there is added here too
    for (const WindowOpening& w : windows) {
        QVERIFY2(expected.contains(QLatin1String(w.name)), w.name);
        const auto& [fewest, names] = expected.value(QLatin1String(w.name));
        QTest::newRow(w.name) << w.open << fewest << names;
    }
}

void TestAccessibleNames::everyControlIsNamed()
{
    QFETCH(Opener, open);
    QFETCH(int, fewest);
    QFETCH(Names, names);

    int visits = 0;
    Walk found;
    open([&](QWidget* window) {
        ++visits;
        found = walkWindow(window);
    });
    QCOMPARE(visits, 1);
    // One line each: a long list would be cut short in the failure's message.
    for (const QString& element : std::as_const(found.unnamed))
        qWarning().noquote() << "Without an accessible name:" << element;
    QVERIFY2(found.unnamed.isEmpty(), qPrintable(QStringLiteral("%1 without an accessible name, the first: %2")
                                                     .arg(found.unnamed.size())
                                                     .arg(found.unnamed.value(0))));
    QVERIFY2(found.checked >= fewest, qPrintable(QStringLiteral("only %1 controls reached").arg(found.checked)));
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        QVERIFY2(found.names.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(found.names.value(it.key()), it.value());
    }
}

void TestAccessibleNames::numbersStayReadable_data()
{
    QTest::addColumn<ShowLabel>("show");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");  // kAnyNumber: a number, whichever

    const auto mined = [] {
        Window1* w = Window1::shared();
        w->EditField1->setPlainText(window_openers::sampleText());
        w->strings[2]->setText(QStringLiteral("ab"));
        QTest::mouseClick(w->StartMining, Qt::LeftButton);
        return w;
    };
    const auto found = [] {
        Window1* w = Window1::shared();
        w->EditField1->setPlainText(window_openers::sampleText());
        w->FindString->setText(QStringLiteral("zab"));
        QTest::mouseClick(w->Find, Qt::LeftButton);
        return w;
    };
    QTest::newRow("hits of slot 3") << ShowLabel([=] { return mined()->hits[2]; })
                                    << QStringLiteral("Hits for search string 3") << QStringLiteral("8");
    QTest::newRow("hits of slot 3, cleared") << ShowLabel([=] {
        Window1* w = mined();
        QTest::mouseClick(w->ClearHits, Qt::LeftButton);
        return w->hits[2];
    }) << QStringLiteral("Hits for search string 3") << QString();
    QTest::newRow("total characters")
        << ShowLabel([=] { return mined()->NoChars; }) << QStringLiteral("Total characters")
        << QString::number(window_openers::sampleText().size());
    QTest::newRow("hits of the ad hoc string") << ShowLabel([] {
        Window1* w = Window1::shared();
        w->EditField1->setPlainText(window_openers::sampleText());
        w->AdHocString->setText(QStringLiteral("ab"));
        QTest::mouseClick(w->StartAdHoc, Qt::LeftButton);
        return w->AdHocHits;
    }) << QStringLiteral("Hits for the ad hoc string") << QStringLiteral("8");
    QTest::newRow("occurrences found") << ShowLabel([=] { return found()->FindCount; })
                                       << QStringLiteral("Occurrences found") << kAnyNumber;
    QTest::newRow("find row") << ShowLabel([=] { return found()->Row; }) << QStringLiteral("Find row")
                              << kAnyNumber;
    QTest::newRow("character number") << ShowLabel([=] { return found()->PValue; })
                                      << QStringLiteral("Character number") << kAnyNumber;
    QTest::newRow("scroll row") << ShowLabel([] {
        Window1* w = Window1::shared();
        w->EditField1->setPlainText(window_openers::sampleText());
        QTest::mouseClick(w->Down, Qt::LeftButton);
        return w->CurrentRow;
    }) << QStringLiteral("Scroll row") << kAnyNumber;
    QTest::newRow("About's version") << ShowLabel([] {
        App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
        return AboutBox::existing()->StaticText4;
    }) << QStringLiteral("Version") << fakeDesktop().versionInfo.longVersion;
    QTest::newRow("the self test's version") << ShowLabel([] {
        App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
        return selfTest::existing()->StaticText2;
    }) << QStringLiteral("Version") << fakeDesktop().versionInfo.longVersion;
    QTest::newRow("a count of the plot") << ShowLabel([=] {
        chooseFromMenuOf(mined()->hits[0], QStringLiteral("PlotOccurrences"));
        return Window1::shared()->findChild<OccurrencePlot*>()->findChild<QLabel*>(QStringLiteral("Count3"));
    }) << QStringLiteral("Occurrences of search string 3") << QStringLiteral("8");
}

// A label that shows a number is heard with it: its name is its caption and
// the number, which is also its value, and a reader is told when it changes.
void TestAccessibleNames::numbersStayReadable()
{
    QFETCH(ShowLabel, show);
    QFETCH(QString, caption);
    QFETCH(QString, value);

    QLabel* label = show();
    QVERIFY(label);
    if (value == kAnyNumber)
        QVERIFY2(saysWhat(caption) && !label->text().isEmpty() && !saysWhat(label->text()), qPrintable(label->text()));
    else
        QCOMPARE(label->text(), value);
    const QString name = label->text().isEmpty() ? caption : caption + QStringLiteral(": ") + label->text();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(label);
    QVERIFY(element);
    QCOMPARE(element->role(), QAccessible::StaticText);
    QCOMPARE(element->text(QAccessible::Name), name);
    QCOMPARE(element->text(QAccessible::Value), label->text());
    // QLabel::setText tells assistive tools that the name changed, so that
    // a reader says the new number, only while the label has no accessible
    // name of its own: the caption must not be set as one. (The telling
    // itself cannot be heard here: Qt drops the events while no assistive
    // tool is active, as none is on the offscreen platform, and an update
    // handler is called only while one is.)
    QVERIFY2(label->accessibleName().isEmpty(), qPrintable(label->accessibleName()));
}

ORELODE_TEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
