/*
 * Table-driven Qt tests of how an update manifest is taken apart and judged. They go from the
 * small pieces, building a tag and cutting out the text between a start and an end tag, up to
 * reading a whole manifest and comparing its version with the running one. A manifest without a
 * usable version, or with an element cut short, has to be refused as a whole. Direction control
 * characters have to vanish from downloaded text, and right-to-left text has to be isolated before
 * it stands in a sentence. The cases are independent and share no state.
 */
#include "core/manifest.h"

#include <QtTest>

using namespace orelode;

// Qt Test runs the private slots; where a slot has a partner ending in _data, the partner fills
// the table first and the slot then runs once for each row.
class TestManifest : public QObject {
    Q_OBJECT
private slots:
    void tags();
    void returnValue_data();
    void returnValue();
    void currentVersion_data();
    void currentVersion();
    void readManifest_data();
    void readManifest();
    void directionControls_data();
    void directionControls();
};

// In rows with valid set to false the last three columns are only fillers: the test returns before
// it compares them.
void TestManifest::readManifest_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("free");
    const QString whole = QStringLiteral("<CurrentVersion>2.4.0</CurrentVersion><Description>New.</Description><Free>Yes</Free>");
    QTest::newRow("whole") << whole << true << "2.4.0" << "New." << true;
    // Elements may come in any order. A missing Description reads as empty, and Free is false both
    // for "No" and when it is absent.
    QTest::newRow("any order, paid") << QStringLiteral("<Free>No</Free><CurrentVersion>3</CurrentVersion>") << true << "3"
                                     << "" << false;
    QTest::newRow("version only") << QStringLiteral("<CurrentVersion>2.4</CurrentVersion>") << true << "2.4" << ""
                                  << false;
    QTest::newRow("empty version") << QStringLiteral("<CurrentVersion></CurrentVersion><Free>Yes</Free>") << false
                                   << "" << "" << false;
    QTest::newRow("blank version") << QStringLiteral("<CurrentVersion> \n\t</CurrentVersion>") << false << "" << ""
                                   << false;
    // The raw value holds two characters, but nothing is left once the controls are gone, so it
    // counts as an empty version.
    QTest::newRow("version of direction controls only")
        << QStringLiteral("<CurrentVersion>\u202e\u200f</CurrentVersion>") << false << "" << "" << false;
    QTest::newRow("no version") << QStringLiteral("<Description>New.</Description><Free>Yes</Free>") << false << ""
                                << "" << false;
    QTest::newRow("version's end tag missing") << QStringLiteral("<Free>Yes</Free><CurrentVersion>2.4.0") << false
                                               << "" << "" << false;
    // An optional element may be absent, as in "version only", but one that starts and never ends
    // shows a cut-off download. The complete version before it does not save the manifest.
    QTest::newRow("cut short in the description")
        << QStringLiteral("<CurrentVersion>2.4.0</CurrentVersion><Description>New") << false << "" << "" << false;
    QTest::newRow("cut short in Free") << QStringLiteral("<CurrentVersion>2.4.0</CurrentVersion><Free>Ye") << false
                                       << "" << "" << false;
    QTest::newRow("an error page") << QStringLiteral("<html><body>Not Found</body></html>") << false << "" << ""
                                   << false;
    QTest::newRow("direction controls taken out of every value")
        << QStringLiteral("<CurrentVersion>\u202e1.0.0\u202c</CurrentVersion><Description>\u2067New\u2069.\u200e"
                          "</Description><Free>\u200fYes</Free>")
        << true << "1.0.0" << "New." << true;
}

void TestManifest::readManifest()
{
    QFETCH(QString, content);
    QFETCH(bool, valid);
    // The leading :: is needed because the test slot of the same name hides the function inside
    // the class.
    const std::optional<Manifest> read = ::readManifest(content);
    QCOMPARE(read.has_value(), valid);
    // A refused manifest has no fields to compare, and the optional must not be dereferenced then.
    if (!read)
        return;
    QTEST(read->version, "version");
    QTEST(read->description, "description");
    QTEST(read->free, "free");
}

void TestManifest::directionControls_data()
{
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("inSentence"); // as it stands inside the program's own sentence
    QTest::newRow("plain") << QStringLiteral("2.4.0") << QStringLiteral("2.4.0");
    QTest::newRow("override") << QStringLiteral("1.0.0\u202e") << QStringLiteral("1.0.0");
    // All eleven controls are scattered between the characters of 1.0.0, so missing a single one
    // fails the row.
    QTest::newRow("every control")
        << QStringLiteral("\u202a1\u202b.\u202c0\u202d.\u202e0\u2066\u2067\u2068\u2069\u200e\u200f")
        << QStringLiteral("1.0.0");
    // These code points lie directly beside the removed ones, for example U+2065 before U+2066 and
    // U+206A after U+2069. A range one too wide would swallow them.
    QTest::newRow("neighbours kept") << QStringLiteral("\u2029\u2065\u206a\u200d") << QStringLiteral("\u2029\u2065\u206a\u200d");
    QTest::newRow("Hebrew isolated") << QStringLiteral("\u05d2\u05e8\u05e1\u05d4 2") << QStringLiteral("\u2068\u05d2\u05e8\u05e1\u05d4 2\u2069");
    QTest::newRow("Arabic behind an override isolated")
        << QStringLiteral("\u202e3.\u0627") << QStringLiteral("\u20683.\u0627\u2069");
    // U+10900 takes two UTF-16 units in a QString, so looking at single units would not recognise
    // it as right-to-left.
    QTest::newRow("right-to-left beyond the BMP isolated")
        << QStringLiteral("1 \U00010900") << QStringLiteral("\u20681 \U00010900\u2069");
}

// Nothing downloaded can turn the sentence it stands in around.
void TestManifest::directionControls()
{
    QFETCH(QString, downloaded);
    QFETCH(QString, inSentence);
    // Removal comes first: the isolating pair U+2068 and U+2069 belongs to the removed characters
    // and would be lost the other way round.
    QCOMPARE(isolatedInSentence(withoutDirectionControls(downloaded)), inSentence);
}

void TestManifest::tags()
{
    QCOMPARE(startTag(QStringLiteral("Free")), QStringLiteral("<Free>"));
    QCOMPARE(endTag(QStringLiteral("Free")), QStringLiteral("</Free>"));
}

void TestManifest::returnValue_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString name = QStringLiteral("CurrentVersion");
    QTest::newRow("plain") << QStringLiteral("<CurrentVersion>2.4.0</CurrentVersion>") << QStringLiteral("2.4.0");
    QTest::newRow("verbatim: blanks, breaks, entities")
        << QStringLiteral("<CurrentVersion> 2.4\n&amp; </CurrentVersion>") << QStringLiteral(" 2.4\n&amp; ");
    // QCOMPARE treats a null and an empty QString as equal, so this row does not tell an empty
    // value from a missing tag.
    QTest::newRow("empty value") << QStringLiteral("<CurrentVersion></CurrentVersion>") << QString();
    QTest::newRow("first of several") << QStringLiteral("<CurrentVersion>1</CurrentVersion><CurrentVersion>2</CurrentVersion>")
                                      << QStringLiteral("1");
    QTest::newRow("amid other elements")
        << QStringLiteral("<x><Free>Yes</Free><CurrentVersion>3</CurrentVersion></x>") << QStringLiteral("3");
    QTest::newRow("an attribute makes it another tag") << QStringLiteral("<CurrentVersion a=\"1\">3</CurrentVersion>")
                                                       << QString();
    QTest::newRow("no start tag") << QStringLiteral("3</CurrentVersion>") << QString();
    QTest::newRow("no end tag") << QStringLiteral("<CurrentVersion>3") << QString();
    // The end tag has to be looked for behind the start tag; the earlier one must not be paired
    // with it.
    QTest::newRow("end tag only before the start") << QStringLiteral("</CurrentVersion><CurrentVersion>3")
                                                   << QString();
    QTest::newRow("case matters") << QStringLiteral("<currentversion>3</currentversion>") << QString();
    QTest::newRow("empty page") << QString() << QString();
}

void TestManifest::returnValue()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(::returnValue(content, QStringLiteral("CurrentVersion")), expected);
}

void TestManifest::currentVersion_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("current"); // with 2.3.0 running
    QTest::newRow("2.3.0") << QStringLiteral("2.3.0") << true;
    QTest::newRow("2.3: a missing field is 0") << QStringLiteral("2.3") << true;
    QTest::newRow("2.3.0.7: a fourth field is ignored") << QStringLiteral("2.3.0.7") << true;
    QTest::newRow("02.3.00") << QStringLiteral("02.3.00") << true;
    QTest::newRow("leading blanks") << QStringLiteral(" 2. 3") << true;
    QTest::newRow("trailing letters ignored") << QStringLiteral("2.3.0b") << true;
    QTest::newRow("2.3.1") << QStringLiteral("2.3.1") << false;
    QTest::newRow("2.4.0") << QStringLiteral("2.4.0") << false;
    // Only equality counts, not order: 2.2.9 differs from 2.3.0 and is therefore not current.
    QTest::newRow("2.2.9: older is offered too") << QStringLiteral("2.2.9") << false;
    QTest::newRow("empty counts as 0.0.0") << QString() << false;
    QTest::newRow("not numbers") << QStringLiteral("two.three") << false;
    // The first field exceeds 64 bits and must not come out as 2 by wrapping or clipping.
    QTest::newRow("huge") << QStringLiteral("99999999999999999999.3.0") << false;
}

void TestManifest::currentVersion()
{
    QFETCH(QString, offered);
    QFETCH(bool, current);
    QCOMPARE(isCurrentVersion(offered, 2, 3, 0), current);
    // The table's empty row shows only that an empty version differs from 2.3.0; this shows that
    // it equals 0.0.0.
    QVERIFY(isCurrentVersion(QString(), 0, 0, 0));
}

// These tests need no application object, so none is created. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestManifest)
#include "tst_manifest.moc"
