#include "core/manifest.h"

#include <QtTest>

using namespace orelode;

class TestManifest : public QObject {
    Q_OBJECT
private slots:
    void tags();
    void returnValue_data();
    void returnValue();
    void currentVersion_data();
    void currentVersion();
};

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
    QTest::newRow("empty value") << QStringLiteral("<CurrentVersion></CurrentVersion>") << QString();
    QTest::newRow("first of several") << QStringLiteral("<CurrentVersion>1</CurrentVersion><CurrentVersion>2</CurrentVersion>")
                                      << QStringLiteral("1");
    QTest::newRow("amid other elements")
        << QStringLiteral("<x><Free>Yes</Free><CurrentVersion>3</CurrentVersion></x>") << QStringLiteral("3");
    QTest::newRow("an attribute makes it another tag") << QStringLiteral("<CurrentVersion a=\"1\">3</CurrentVersion>")
                                                       << QString();
    QTest::newRow("no start tag") << QStringLiteral("3</CurrentVersion>") << QString();
    QTest::newRow("no end tag") << QStringLiteral("<CurrentVersion>3") << QString();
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
    QTest::newRow("2.2.9: older is offered too") << QStringLiteral("2.2.9") << false;
    QTest::newRow("empty counts as 0.0.0") << QString() << false;
    QTest::newRow("not numbers") << QStringLiteral("two.three") << false;
    QTest::newRow("huge") << QStringLiteral("99999999999999999999.3.0") << false;
}

void TestManifest::currentVersion()
{
    QFETCH(QString, offered);
    QFETCH(bool, current);
    QCOMPARE(isCurrentVersion(offered, 2, 3, 0), current);
    QVERIFY(isCurrentVersion(QString(), 0, 0, 0));
}

QTEST_APPLESS_MAIN(TestManifest)
#include "tst_manifest.moc"
