#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

namespace platform {

// Checks spelling as the person types: misspelt words in a text area get a
// red wavy underline. Only the lines on screen are checked, each time the
// text or the scroll position changes, so the text's size does not matter:
// a text of 50 MB costs what a screenful costs. Uses Hunspell with the
// en_US dictionary; without the dictionary it does nothing.
class SpellChecker : public QObject {
    Q_OBJECT
public:
    // Starts checking `area`; the checker lives as long as the area.
    static SpellChecker* attach(QPlainTextEdit* area);

    // Whether a dictionary could be loaded.
    static bool available();

    // Whether `word` is spelt correctly; true without a dictionary.
    static bool isCorrect(const QString& word);

    // Checks the lines on screen now instead of at the next turn of the
    // event loop.
    void refresh();

private:
    explicit SpellChecker(QPlainTextEdit* area);

    QPlainTextEdit* area_;
    QTimer pending_;
    // What the last check covered; nothing to do while it is unchanged.
    int checkedFrom_ = -1;
    int checkedTo_ = -1;
    int checkedRevision_ = -1;
};

} // namespace platform
