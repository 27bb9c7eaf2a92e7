/*
 * Marks misspelt words in the visible stretch of a plain text edit with extra selections, so the
 * document and its undo history stay untouched. Signals from the area start a timer, whose timeout
 * runs refresh(); that finds the visible range, stops if nothing changed, and asks isCorrect()
 * about each word. The dictionary and the cache of answers are static, shared by all checkers and
 * used without a lock.
 */
#include "platform/spell_checker.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>

#include <memory>

#if ORELODE_HAVE_HUNSPELL
#include <hunspell.hxx>
#endif

namespace platform {
namespace {

constexpr char kAffix[] = "/usr/share/hunspell/en_US.aff";
constexpr char kDictionary[] = "/usr/share/hunspell/en_US.dic";

#if ORELODE_HAVE_HUNSPELL
Hunspell* dictionary()
{
    // Loaded once, on first use: it takes a moment and most runs never
    // show a misspelt word.
    static const std::unique_ptr<Hunspell> hunspell = []() -> std::unique_ptr<Hunspell> {
        // The null is kept just as a loaded dictionary would be: files installed later are noticed
        // only by a new process.
        if (!QFileInfo::exists(QLatin1String(kAffix)) || !QFileInfo::exists(QLatin1String(kDictionary)))
            return nullptr;
        return std::make_unique<Hunspell>(kAffix, kDictionary);
    }();
    return hunspell.get();
}
#endif

} // namespace

bool SpellChecker::available()
{
#if ORELODE_HAVE_HUNSPELL
    return dictionary() != nullptr;
#else
    return false;
#endif
}

bool SpellChecker::isCorrect(const QString& word)
{
#if ORELODE_HAVE_HUNSPELL
    static QHash<QString, bool> known; // the same words come back again and again
    if (Hunspell* h = dictionary()) {
        const auto it = known.constFind(word);
        if (it != known.constEnd())
            return *it;
        const bool correct = h->spell(word.toStdString());
        // Tested before the insert, so the cache peaks at 100001 entries, then restarts with just
        // this word.
        if (known.size() > 100000)
            known.clear();
        known.insert(word, correct);
        return correct;
    }
#endif
    Q_UNUSED(word);
    return true;
}

SpellChecker* SpellChecker::attach(QPlainTextEdit* area)
{
    return new SpellChecker(area);
}

SpellChecker::SpellChecker(QPlainTextEdit* area)
    : QObject(area), area_(area)
{
    pending_.setSingleShot(true);
    // Zero fires once control returns to the event loop, so a burst of signals ends in one check.
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, &SpellChecker::refresh);
    auto schedule = [this] {
        if (!pending_.isActive())
            pending_.start();
    };
    connect(area, &QPlainTextEdit::updateRequest, this, schedule);
    connect(area, &QPlainTextEdit::textChanged, this, schedule);
}

void SpellChecker::refresh()
{
    pending_.stop();
    if (!available())
        return;
    // From the start of the top line to the end of the bottom one.
    QTextCursor first = area_->cursorForPosition(QPoint(0, 0));
    first.movePosition(QTextCursor::StartOfLine);
    // A wrapped line may begin inside a long word; stepping back gets it checked whole.
    first.movePosition(QTextCursor::StartOfWord);
    const QRect view = area_->viewport()->rect();
    QTextCursor last = area_->cursorForPosition(view.bottomRight());
    last.movePosition(QTextCursor::EndOfLine);
    last.movePosition(QTextCursor::EndOfWord);
    // The revision catches edits that leave both ends in place, such as one letter typed over
    // another.
    const int revision = area_->document()->revision();
    if (first.position() == checkedFrom_ && last.position() == checkedTo_ && revision == checkedRevision_)
        return;
    checkedFrom_ = first.position();
    checkedTo_ = last.position();
    checkedRevision_ = revision;

    QTextCursor range = first;
    range.setPosition(last.position(), QTextCursor::KeepAnchor);
    const QString shown = range.selectedText();

    // Apostrophes count only between letters: "don't" is one word, while "dogs'" gives "dogs".
    static const QRegularExpression word(QStringLiteral("\\p{L}+(?:['\u2019]\\p{L}+)*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    underline.setUnderlineColor(Qt::red);
    QList<QTextEdit::ExtraSelection> misspelt;
    for (auto it = word.globalMatch(shown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (isCorrect(m.captured()))
            continue;
        QTextCursor c(area_->document());
        // Paragraph breaks take one character in the selected text, so offsets carry over: with
        // checkedFrom_ 200, a match at 5 to 9 selects 205 to 209.
        c.setPosition(checkedFrom_ + int(m.capturedStart()));
        c.setPosition(checkedFrom_ + int(m.capturedEnd()), QTextCursor::KeepAnchor);
        misspelt.append({c, underline});
    }
    // Replaces the whole previous list, so an empty one clears old underlines.
    area_->setExtraSelections(misspelt);
}

} // namespace platform

#include "moc_spell_checker.cpp"
