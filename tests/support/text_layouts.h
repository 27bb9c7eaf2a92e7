#pragma once
// The ways a text can lie in runs (a document's pieces) for the readers that
// take a TextPieces: each must read every layout as the same text in one run.

#include "core/text_pieces.h"

#include <QByteArray>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

struct TextLayout {
    QByteArray name;
    orelode::TextPieces text;
};

// The text cut at the given offsets (any order, repeats and ends allowed).
inline orelode::TextPieces textCutAt(std::string_view text, std::vector<std::size_t> cuts)
{
    cuts.push_back(0);
    cuts.push_back(text.size());
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string_view> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::size_t from = std::min(cuts[i], text.size());
        runs.push_back(text.substr(from, std::min(cuts[i + 1], text.size()) - from));
    }
    return orelode::TextPieces(runs);
}

// `text` in one run; after a short first run (as a loaded file follows the
// lines a new text begins with); cut so that borders fall inside every
// occurrence of `pattern`, at its ends, inside the contexts around it
// (`reach` bytes on at most), inside every UTF-8 sequence, after every byte
// (when `everyByte`), and at `randomCuts` random places drawn from `seed`.
inline std::vector<TextLayout> textLayouts(std::string_view text, std::string_view pattern, unsigned seed,
                                           std::size_t reach = 8, bool everyByte = true,
                                           std::size_t randomCuts = 40)
{
    std::vector<std::size_t> inside, ends, contexts, sequences, bytes, random;
    if (!pattern.empty()) {
        for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1)) {
            inside.push_back(at + std::max<std::size_t>(1, pattern.size() / 2));
            ends.push_back(at);
            ends.push_back(at + pattern.size());
            for (std::size_t d = 1; d <= reach; d += 3) {
                contexts.push_back(at - std::min(at, d));
                contexts.push_back(at + pattern.size() + d);
            }
        }
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            sequences.push_back(i);
        bytes.push_back(i);
    }
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < randomCuts && !text.empty(); ++i)
        random.push_back(rng() % (text.size() + 1));
    std::vector<TextLayout> layouts;
    layouts.push_back({"one run", orelode::TextPieces(text)});
    layouts.push_back({"a short run first", textCutAt(text, {std::min<std::size_t>(3, text.size())})});
    layouts.push_back({"inside the string", textCutAt(text, inside)});
    layouts.push_back({"at the string's ends", textCutAt(text, ends)});
    layouts.push_back({"inside the contexts", textCutAt(text, contexts)});
    layouts.push_back({"inside UTF-8 sequences", textCutAt(text, sequences)});
    if (everyByte)
        layouts.push_back({"one byte a run", textCutAt(text, bytes)});
    layouts.push_back({"random, seed " + QByteArray::number(seed), textCutAt(text, random)});
    return layouts;
}

// Names the layout in the test's output when a check in its scope fails
// (a QCOMPARE returns from the test there).
class LayoutNamedOnFailure {
public:
    explicit LayoutNamedOnFailure(const QByteArray& name) : name_(name) {}
    ~LayoutNamedOnFailure()
    {
        if (QTest::currentTestFailed())
            qWarning("in the layout \"%s\"", name_.constData());
    }

private:
    const QByteArray& name_;
};
