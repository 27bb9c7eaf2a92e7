#pragma once

#include "core/text_import.h"
#include "core/text_utf8.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orelode {

class TextPieces;

// Whether a count over a text of `bytes` bytes is split between every core:
// the one rule for when counting goes parallel, in the window and on the
// command line alike.
bool countsInParallel(std::size_t bytes);

// Counts every pattern in one text, each exactly as countOccurrences counts
// it. The text is read block by block (a block small enough to stay in the
// processor's cache while all patterns are counted in it), and a large text
// is split between threads; occurrences that cross a block or thread border
// are counted once, in the block where they start.
// `threads` = 0 uses every core when countsInParallel says so, else one.
// With `utf8`, also tells whether the text is valid UTF-8 (Utf8Validator),
// checked in the same pass, so that a text's encoding costs no extra pass;
// with `codePoints`, how many code points it holds (countCodePoints), in
// that pass too.
std::vector<std::int64_t> countMany(std::string_view text, const std::vector<std::string>& patterns,
                                    unsigned threads = 0, bool* utf8 = nullptr, std::uint64_t* codePoints = nullptr);
// The same over a text in runs (text_pieces.h), read where they lie: the
// threads share the whole text's bytes wherever the runs' borders fall, and
// an occurrence that runs over a border is counted once, with the run where
// it starts. The text above is this with one run.
std::vector<std::int64_t> countMany(const TextPieces& text, const std::vector<std::string>& patterns,
                                    unsigned threads = 0, bool* utf8 = nullptr, std::uint64_t* codePoints = nullptr);

// The same count over a text that arrives in pieces (a pipe, a file read in
// chunks): feed the pieces in order, then read the counts. Memory stays at
// one piece plus the longest pattern.
class StreamCounter {
public:
    explicit StreamCounter(std::vector<std::string> patterns);

    void feed(std::string_view piece);
    const std::vector<std::int64_t>& counts() const { return counts_; }

private:
    std::vector<std::string> patterns_;
    std::vector<std::int64_t> counts_;
    std::string buffer_;    // the kept tail, then the new piece
    std::size_t keep_ = 0;  // the longest pattern's length minus one
};

// The count over a file's text as File > Open reads it (textEncoding), in its
// UTF-8 form as the window counts it, the file arriving in pieces. Whether
// bytes without a byte-order mark are UTF-8 or Latin-1 is known only at the
// end; until then, once a byte past ASCII has come, the text is counted both
// ways and the count that fits the whole is kept. Memory stays flat.
class TextStreamCounter {
public:
    // `known`: the encoding when the whole file was already looked at.
    explicit TextStreamCounter(const std::vector<std::string>& patterns, std::optional<TextEncoding> known = {});

    void feed(std::string_view piece);
    std::vector<std::int64_t> finish();

private:
    void begin();
    void take(std::string_view bytes);
    void feedLatin1(StreamCounter& counter, std::string_view bytes);

    std::optional<TextEncoding> known_;
    std::string start_;          // the first bytes, until the byte-order mark can be told
    bool begun_ = false;
    TextEncoding encoding_ = TextEncoding::Utf8;
    bool sure_ = false;          // encoding_ is final
    StreamCounter text_;         // the counts so far, the text read as encoding_
    std::optional<StreamCounter> asLatin1_; // the same, read as Latin-1, while UTF-8 is not sure
    Utf8Validator validator_;
    std::optional<Utf16Decoder> utf16_;
    Utf8Buffer utf8_;
    std::string converted_;
};

} // namespace orelode
