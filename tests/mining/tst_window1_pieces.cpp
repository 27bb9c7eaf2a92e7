#include "core/text_document.h"
#include "core/text_pieces.h"
#include "mining/window1.h"
#include "support/naive_count.h"
#include "support/test_main.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

using namespace orelode;

namespace {

// What Start Mining and Ad Hoc showed: the total, the 28 counts, Ad Hoc's.
QStringList shownCounts(Window1* w)
{
    QStringList shown{w->NoChars->text()};
    for (QLabel* l : w->hits)
        shown << l->text();
    shown << w->AdHocHits->text();
    return shown;
}

QStringList minedCounts(Window1* w)
{
    QTest::mouseClick(w->StartMining, Qt::LeftButton);
    QTest::mouseClick(w->StartAdHoc, Qt::LeftButton);
    return shownCounts(w);
}

// Types `text` into `widget` key by key; a character past ASCII comes as the
// key event's text, as an input method or a keyboard layout gives it.
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool startsCharacter(const TextDocument& document, std::uint64_t at)
{
    return at >= document.size() || (static_cast<unsigned char>(document.read(at, 1)[0]) & 0xC0) != 0x80;
}

} // namespace

class TestWindow1Pieces : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editedTextCountsAsTheSameTextLoadedFresh_data();
    void editedTextCountsAsTheSameTextLoadedFresh();

private:
    Window1* w = nullptr;
};

void TestWindow1Pieces::init()
{
    w = Window1::shared();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestWindow1Pieces::cleanup()
{
    delete w;
}

void TestWindow1Pieces::editedTextCountsAsTheSameTextLoadedFresh_data()
{
    QTest::addColumn<int>("kilobytes");
    QTest::newRow("counted string by string") << 300;      // below the parallel rule
    QTest::newRow("counted on every core") << 3 * 1024;  // above it
}

// A file opened, then typed into, pasted into, typed over and erased at a
// few hundred places: a text of many pieces. Start Mining and Ad Hoc show for
// it what they show for the same text loaded fresh, in one piece, with
// strings that run over the pieces' borders.
void TestWindow1Pieces::editedTextCountsAsTheSameTextLoadedFresh()
{
    QFETCH(int, kilobytes);
    const unsigned seed = std::random_device{}();
    qInfo("seed %u", seed);
    std::mt19937 rng(seed);

    std::string file;
    const char* const words[] = {"the ", "cat ", "caf\xc3\xa9 ", "sat ", "\xe2\x80\x94 ", "on ", "mat\n", "aaaa "};
    while (file.size() < std::size_t(kilobytes) * 1024)
        file += words[rng() % std::size(words)];
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.data(), qint64(file.size()));
    }
    w->importTextFile(path);
    QVERIFY(QTest::qWaitFor([this] { return !w->importing(); }, 60000));

    platform::TextArea* area = w->EditField1;
    const TextDocument& document = area->document();
    area->setFocus();
    const QString typed[] = {QStringLiteral("x"), QStringLiteral("the"), QStringLiteral("\u00e9 a"),
                             QStringLiteral("aa")};
    for (int edit = 0; edit < 300; ++edit) {
        std::uint64_t at = rng() % (document.size() + 1);
        while (!startsCharacter(document, at))
            ++at;
        switch (edit % 5) {
        case 0: // typed
            area->setCursorPosition(at);
            type(area, typed[rng() % std::size(typed)]);
            break;
        case 1: // pasted
            QGuiApplication::clipboard()->setText(QStringLiteral("cat \u2014 the"));
            area->setCursorPosition(at);
            area->paste();
            QVERIFY(QTest::qWaitFor([area] { return !area->pasting(); }, 60000));
            break;
        case 2: { // a few characters typed over
            std::uint64_t end = std::min<std::uint64_t>(document.size(), at + 1 + rng() % 6);
            while (!startsCharacter(document, end))
                ++end;
            area->setSelection(at, end);
            type(area, typed[rng() % std::size(typed)]);
            break;
        }
        case 3: // erased
            area->setCursorPosition(at);
            QTest::keyClick(area, Qt::Key_Backspace);
            break;
        default: // a byte replaced by itself: the text as it was, in more pieces
            if (at < document.size()) {
                area->setSelection(at, at + 1);
                area->insertText(document.read(at, 1));
            }
        }
    }
    QVERIFY2(document.pieceCount() >= 300, qPrintable(QString::number(document.pieceCount())));

    // Strings over the borders between pieces, of 2 to 40 bytes, and one of
    // 70,000 in the large text; a single byte; one space (counts nothing).
    const std::string text = document.text();
    const TextPieces pieces = TextPieces::of(document);
    QCOMPARE(pieces.size(), text.size());
    std::vector<std::string> strings;
    // (A search field holds no line break: strings with one are drawn again.)
    while (strings.size() < std::size_t(Window1::kSlots - 3)) {
        const TextPieces::Piece& piece = pieces.pieces()[1 + rng() % (pieces.pieces().size() - 1)];
        std::uint64_t from = piece.at - std::min<std::uint64_t>(piece.at, 1 + rng() % 20);
        std::uint64_t to = std::min<std::uint64_t>(text.size(), piece.at + 1 + rng() % 20);
        while (!startsCharacter(document, from))
            --from;
        while (!startsCharacter(document, to))
            ++to;
        const std::string drawn = text.substr(from, to - from);
        if (drawn.find('\n') == std::string::npos)
            strings.push_back(drawn);
    }
    std::string longest = text.substr(text.size() / 3, 70'000);
    std::replace(longest.begin(), longest.end(), '\n', ' ');
    strings.push_back(kilobytes > 1024 ? longest : "a");
    strings.push_back("e");
    strings.push_back(" ");
    for (int k = 0; k < Window1::kSlots; ++k)
        w->strings[k]->setText(QString::fromStdString(strings[k]));
    w->AdHocString->setText(QString::fromStdString(strings[0]));

    const QStringList edited = minedCounts(w);
    QCOMPARE(edited.value(1 + Window1::kSlots - 1), QStringLiteral("0"));
    for (int k = 0; k < Window1::kSlots - 1; ++k)
        QCOMPARE(edited.value(1 + k), QString::number(naiveCount(text, strings[k])));

    area->setText(std::string(text));
    QCOMPARE(area->document().pieceCount(), std::size_t(1));
    QCOMPARE(minedCounts(w), edited);
}

ORELODE_TEST_MAIN(TestWindow1Pieces)
#include "tst_window1_pieces.moc"
