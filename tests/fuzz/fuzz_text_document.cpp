// The piece table against a plain string: the input is a script of edits,
// undo, redo and groups, run on both; after each step the text, the size and
// every paragraph query must agree.
//
// Each step takes an opcode byte, then two bytes of position and, for inserts,
// a length byte and that many bytes of text ('#' becomes "\n", so that short
// inputs make many lines).

#include "core/text_document.h"
#include "support/document_model.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orelode;

namespace {


void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkChange(const TextChange& c, const std::string& before, const std::string& after)
{
    check(c.at + c.removed <= before.size() && c.at + c.inserted <= after.size());
    check(before.compare(0, c.at, after, 0, c.at) == 0);
    check(before.substr(c.at + c.removed) == after.substr(c.at + c.inserted));
    check(c.paragraphsBefore == std::uint64_t(std::count(before.begin(), before.end(), '\n')) + 1);
    check(c.paragraphsAfter == std::uint64_t(std::count(after.begin(), after.end(), '\n')) + 1);
    check(c.firstParagraph == std::uint64_t(std::count(after.begin(), after.begin() + std::ptrdiff_t(c.at), '\n')));
}

void checkSame(const TextDocument& document, const std::string& text)
{
    check(document.size() == text.size());
    check(document.text() == text);
    std::uint64_t paragraph = 0;
    std::uint64_t start = 0;
    // Every offset of a short text; on a long one the offsets either side of
    // each line break, so that one input stays quick.
    for (std::uint64_t at = 0; at <= text.size(); ++at) {
        if (text.size() < 2048 || at == start || at == text.size() || text[at] == '\n')
            check(document.paragraphAt(at) == paragraph);
        if (at == text.size() || text[at] == '\n') {
            check(document.paragraphStart(paragraph) == start);
            check(document.paragraphEnd(paragraph) == at);
            ++paragraph;
            start = at + 1;
        }
    }
    check(document.paragraphCount() == paragraph);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t i = 0;
    const auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
    std::string original;
    for (std::uint8_t n = next(); n > 0 && i < size; --n)
        original += data[i] == '#' ? '\n' : char(data[i]), ++i;
    TextDocument document(shareBytes(original));
    DocumentModel model{original, {}, {}, 0, false, {}};
    int steps = 0;
    while (i < size && ++steps <= 100) {
        const std::uint8_t op = next() % 8;
        const std::uint64_t at = (std::uint64_t(next()) << 8 | next()) % (model.text.size() + 2);
        const std::uint64_t clamped = std::min<std::uint64_t>(at, model.text.size());
        const std::string before = model.text;
        switch (op) {
        case 0:
        case 1: { // type or paste a short text
            std::string bytes;
            for (std::uint8_t n = next(); n > 0 && i < size; --n)
                bytes += data[i] == '#' ? '\n' : char(data[i]), ++i;
            model.insert(clamped, bytes);
            checkChange(document.insert(at, std::string_view(bytes)), before, model.text);
            break;
        }
        case 2: { // a paste too big for the shared chunks, of lines of 64 bytes
            if (before.size() > 12000)
                break;
            std::string bytes(8200 + std::size_t(next()) * 4, 'p');
            for (std::size_t k = next() % 64; k < bytes.size(); k += 64)
                bytes[k] = '\n';
            model.insert(clamped, bytes);
            checkChange(document.insert(at, std::string_view(bytes)), before, model.text);
            break;
        }
        case 3: { // erase
            const std::uint64_t length = std::min<std::uint64_t>(next(), before.size() - clamped);
            model.erase(clamped, length);
            checkChange(document.erase(at, length), before, model.text);
            break;
        }
        case 4: {
            const bool stepped = model.stepBack();
            const auto change = document.undo();
            check(change.has_value() == stepped);
            if (change)
                checkChange(*change, before, model.text);
            break;
        }
        case 5: {
            const bool stepped = model.stepForward();
            const auto change = document.redo();
            check(change.has_value() == stepped);
            if (change)
                checkChange(*change, before, model.text);
            break;
        }
        case 6:
            document.beginGroup();
            model.begin();
            break;
        case 7:
            document.endGroup();
            model.end();
            break;
        }
        checkSame(document, model.text);
        check(document.canUndo() == (!model.undo.empty() || model.openEdited));
        check(document.canRedo() == !model.redo.empty());
    }
    return 0;
}
