/*
 * Checks which words carry a spelling underline in the main window's text area and in the help
 * text. The two underlined() overloads bring the marks up to date, one by refresh() and one by
 * forcing a paint, and return the marked words in text order for comparison.
 */
#include "help/help.h"
#include "mining/window1.h"
#include "platform/spell_checker.h"
#include "support/test_main.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

QStringList underlined(QPlainTextEdit* area)
{
    area->findChild<platform::SpellChecker*>()->refresh();
    QStringList words;
    for (const QTextEdit::ExtraSelection& s : area->extraSelections()) {
        // Extra selections can serve other purposes, so only those with the red spelling underline
        // count.
        if (s.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline
            && s.format.underlineColor() == QColor(Qt::red))
            words << s.cursor.selectedText();
    }
    return words;
}

// The words the main window's text area underlined when it last drew.
QStringList underlined(platform::TextArea* area)
{
    // grab() paints at once, even without an event loop, and the paint is what fills
    // underlinedWords().
    area->grab();
    QStringList words;
    for (const platform::TextArea::Range& r : area->underlinedWords())
        words << QString::fromStdString(area->document().read(r.start, r.end - r.start));
    return words;
}

} // namespace

class TestSpell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void misspeltWordsAreUnderlined();
    void onlyWhatIsOnScreenIsChecked();
    void helpTextIsChecked();
};

void TestSpell::initTestCase()
{
    // A skip in initTestCase skips the whole class, so the tests below can rely on a dictionary.
    if (!platform::SpellChecker::available())
        QSKIP("no en_US Hunspell dictionary here: spelling is off");
}

void TestSpell::misspeltWordsAreUnderlined()
{
    Window1* w = Window1::shared();
    w->EditField1->setPlainText(QStringLiteral("The quick brwn fox didn't jump over teh lazy dog's tail 42 times."));
    // Contractions, possessives and numbers must pass: "didn't", "dog's" and "42" are not in the
    // list.
    QCOMPARE(underlined(w->EditField1), QStringList({"brwn", "teh"}));
    // As the person types, the new word is checked too, once the caret has
    // left it.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->EditField1->setFocus();
    w->EditField1->setCursorPosition(w->EditField1->document().size());
    // The closing blank moves the caret off the new word; without it the word would still count as
    // being typed.
    QTest::keyClicks(w->EditField1, QStringLiteral(" Wrnog "));
    QCOMPARE(underlined(w->EditField1), QStringList({"brwn", "teh", "Wrnog"}));
    // The window is shared, so it is deleted to give the next test a new one.
    delete w;
}

void TestSpell::onlyWhatIsOnScreenIsChecked()
{
    Window1* w = Window1::shared();
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("line %1 has a mistaek in it\n").arg(i);
    w->EditField1->setPlainText(text);
    const QStringList top = underlined(w->EditField1);
    QVERIFY(!top.isEmpty());
    // Each line holds one mistake, so the number of underlined words tells how many lines were
    // checked.
    QVERIFY2(top.size() < 40, qPrintable(QString::number(top.size()))); // a screenful, not 20000
    QScrollBar* bar = w->EditField1->verticalScrollBar();
    bar->setValue(bar->maximum() - 5); // the text's last lines at the top
    const QStringList bottom = underlined(w->EditField1);
    QVERIFY(!bottom.isEmpty() && bottom.size() < 40);
    // The first marked word lies in the second half of the text, so the marks from the top are
    // gone.
    QVERIFY(w->EditField1->underlinedWords().front().start > w->EditField1->document().size() / 2);
    delete w;
}

void TestSpell::helpTextIsChecked()
{
    Help* help = Help::shared();
    help->TextArea1()->setPlainText(QStringLiteral("Helpp me"));
    QCOMPARE(underlined(help->TextArea1()), QStringList{QStringLiteral("Helpp")});
    delete help;
}

ORELODE_TEST_MAIN(TestSpell)
#include "tst_spell.moc"
