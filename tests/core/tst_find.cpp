#include "core/find.h"

#include <QtTest>

using namespace orelode;

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void find_data();
    void find();
};

void TestFind::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("expected");

    const QString cats = QStringLiteral("Cat, cat and CAT.");
    QTest::newRow("Cat from 1") << cats << QStringLiteral("cat") << qint64(1) << qint64(1);
    QTest::newRow("cat from 2") << cats << QStringLiteral("cat") << qint64(2) << qint64(6);
    QTest::newRow("CAT from 7") << cats << QStringLiteral("cat") << qint64(7) << qint64(14);
    QTest::newRow("none after CAT") << cats << QStringLiteral("cat") << qint64(15) << qint64(0);
    QTest::newRow("overlap 1") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(1) << qint64(1);
    QTest::newRow("overlap 2") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(2) << qint64(2);
    QTest::newRow("overlap 3") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(3) << qint64(3);
    QTest::newRow("overlap end") << QStringLiteral("aaaa") << QStringLiteral("aa") << qint64(4) << qint64(0);
    QTest::newRow("two-byte characters count once") << QStringLiteral("\u00e9\u00e9xAB") << QStringLiteral("ab")
                                                    << qint64(1) << qint64(4);
    QTest::newRow("an emoji counts once") << QStringLiteral("\U0001F642\U0001F642aB") << QStringLiteral("b")
                                          << qint64(1) << qint64(4);
    QTest::newRow("from counts characters") << QStringLiteral("\U0001F642a\U0001F642a") << QStringLiteral("A")
                                            << qint64(3) << qint64(4);
    QTest::newRow("emoji itself") << QStringLiteral("x\U0001F642y\U0001F642") << QStringLiteral("\U0001F642")
                                  << qint64(3) << qint64(4);
    QTest::newRow("accented capitals") << QStringLiteral("\u00c9COLE") << QStringLiteral("\u00e9cole") << qint64(1)
                                       << qint64(1);
    QTest::newRow("Greek") << QStringLiteral("x \u03a3\u039f\u03a6\u0399\u0391")
                           << QStringLiteral("\u03c3\u03bf\u03c6\u03b9\u03b1") << qint64(1) << qint64(3);
    QTest::newRow("Cyrillic") << QStringLiteral("\u041f\u0420\u0418") << QStringLiteral("\u043f\u0440\u0438")
                              << qint64(1) << qint64(1);
    QTest::newRow("across a line break") << QStringLiteral("a\nb") << QStringLiteral("A\nB") << qint64(1)
                                         << qint64(1);
    QTest::newRow("not found") << QStringLiteral("abc") << QStringLiteral("x") << qint64(1) << qint64(0);
    QTest::newRow("longer than the text") << QStringLiteral("ab") << QStringLiteral("abc") << qint64(1)
                                          << qint64(0);
    QTest::newRow("empty string finds nothing") << QStringLiteral("abc") << QString() << qint64(1) << qint64(0);
    QTest::newRow("from 0 is from 1") << QStringLiteral("abc") << QStringLiteral("A") << qint64(0) << qint64(1);
    QTest::newRow("negative from") << QStringLiteral("abc") << QStringLiteral("A") << qint64(-5) << qint64(1);
    QTest::newRow("from past the end") << QStringLiteral("abc") << QStringLiteral("c") << qint64(10) << qint64(0);
}

void TestFind::find()
{
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(qint64, from);
    QFETCH(qint64, expected);
    QCOMPARE(findCaseInsensitive(text, what, from), expected);
}

QTEST_APPLESS_MAIN(TestFind)
#include "tst_find.moc"
