/*
 * Checks the conversion of QString text to UTF-8 in a reusable buffer, and the count of code
 * points in the result. Each data row gives a text, its expected bytes and its expected count.
 */
#include "mining/text_utf8.h"

#include <QtTest>

class TestTextUtf8 : public QObject {
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void reuseAfterALongerText();
};

void TestTextUtf8::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("codePoints");

    QTest::newRow("empty") << QString() << QByteArray() << 0;
    QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc") << 3;
    QTest::newRow("two-byte") << QStringLiteral("caf\u00e9") << QByteArray("caf\xc3\xa9") << 4;
    QTest::newRow("no-break space stays") << QStringLiteral("a\u00a0b") << QByteArray("a\xc2\xa0" "b") << 3;
    QTest::newRow("emoji is one character") << QStringLiteral("a\U0001F642") << QByteArray("a\xf0\x9f\x99\x82") << 2;
    // The length is passed because a byte array made from a plain literal ends at the first NUL.
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray("\0", 1) << 1;
    // A surrogate without its partner has no UTF-8 form; it becomes the three bytes of U+FFFD and
    // counts as one character.
    QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
                                         << QByteArray("a\xef\xbf\xbd" "b") << 3;
    QTest::newRow("lone low surrogate at the end") << (QStringLiteral("a") + QChar(0xDC00))
                                                   << QByteArray("a\xef\xbf\xbd") << 2;
}

void TestTextUtf8::conversion()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QFETCH(int, codePoints);
    Utf8Buffer buffer;
    const std::string_view got = buffer.assign(text);
    QCOMPARE(QByteArray(got.data(), qsizetype(got.size())), utf8);
    QCOMPARE(countCodePoints(got), std::size_t(codePoints));
}

void TestTextUtf8::reuseAfterALongerText()
{
    Utf8Buffer buffer;
    // A length left over from these 1000 characters would show in the two-character result.
    buffer.assign(QString(1000, QLatin1Char('x')));
    const std::string_view got = buffer.assign(QStringLiteral("ab"));
    QCOMPARE(std::string(got), std::string("ab"));
}

QTEST_APPLESS_MAIN(TestTextUtf8)
#include "tst_text_utf8.moc"
