#pragma once

#include "core/byte_store.h"
#include "core/text_import.h"
#include "core/text_utf8.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orelode {

namespace detail {
struct Utf8ScanState;
}

// What one look at UTF-8 bytes finds, in a single pass: whether they are
// valid, whether a carriage return is among them, and how many characters
// they hold (counted as if valid).
struct Utf8Scan {
    bool valid = true;
    bool carriageReturn = false;
    std::uint64_t characters = 0;
};

// Scans bytes that arrive in order, in pieces of any size: a sequence may be
// split between two pieces. With AVX2 the check is vector code throughout;
// without it, pure-ASCII stretches are checked a block at a time and the
// rest by Utf8Validator.
class Utf8Scanner {
public:
    // Vector: with the processor's AVX2, when it has it; Portable: never.
    enum class Kind { Vector, Portable };
    explicit Utf8Scanner(Kind kind = Kind::Vector);
    ~Utf8Scanner();
    Utf8Scanner(const Utf8Scanner&) = delete;
    Utf8Scanner& operator=(const Utf8Scanner&) = delete;

    void feed(std::string_view piece);
    Utf8Scan finish() const;
    // Not UTF-8, whatever comes next (it may tell only at finish()).
    bool broken() const { return broken_; }

private:
    void feedPortable(std::string_view piece);
    void feedVector(std::string_view piece);

    std::unique_ptr<detail::Utf8ScanState> vector_;
    char carried_[32];         // the bytes past the last whole block of 32, for the vector check
    std::size_t carriedSize_ = 0;
    Utf8Validator validator_;
    std::uint64_t characters_ = 0;
    bool carriageReturn_ = false;
    bool broken_ = false;
    bool pendingSequence_ = false; // the last piece ended past ASCII, maybe inside a sequence
};

Utf8Scan scanUtf8(std::string_view bytes);

// Turns a file's bytes, after any byte-order mark, into the document's text:
// UTF-8 with "\n" as the only paragraph break (CRLF and a lone CR become
// "\n"). The bytes come in pieces, in order; a CRLF or a UTF-16 character
// may be split between two of them.
class TextConverter {
public:
    // `size`: how many bytes will come in all. The text's room is allotted
    // once for the most they can give and is taken from the system only as
    // it is written, so the text never moves and nothing is zeroed first.
    TextConverter(TextEncoding encoding, std::uint64_t size);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    void feed(std::string_view piece);
    // For a stream converted a piece at a time: the text of the pieces fed
    // since the last call, valid until the next feed or finish, whose room
    // it then takes again. Constructed with `size` the largest piece, the
    // converter then holds one piece's text at most, whatever comes.
    std::string_view takeText();
    // The text, once the last piece is in (after takeText, what came since).
    SharedBytes finish();
    // The characters (code points) of the text so far.
    std::uint64_t characters() const { return characters_; }

private:
    class Buffer;
    void append(QStringView text);
    void foldCarriageReturns(std::size_t from);
    void dropTaken();

    TextEncoding encoding_;
    std::unique_ptr<Buffer> out_;
    std::optional<Utf16Decoder> utf16_;
    bool afterCarriageReturn_ = false; // the last byte given out was a CR turned into "\n"
    bool taken_ = false;               // the text so far was handed out by takeText
    std::uint64_t characters_ = 0;
};

// The text of a loaded file, ready to be shown.
struct LoadedText {
    SharedBytes text;            // UTF-8, "\n" between paragraphs
    std::uint64_t characters = 0; // code points of `text`
    TextEncoding encoding = TextEncoding::Utf8; // as textEncoding tells for the file
};

struct TextLoadOptions {
    // Bytes between two looks at `cancel` and two calls of `progress`.
    std::size_t piece = std::size_t(2) << 20;
    // Threads that share the UTF-8 check (this one and threads - 1 more).
    int threads = 1;
    // Set from anywhere to stop the load; loadText then returns nothing.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the loading thread with the work done so far, in bytes.
    // `total` starts as the size after any byte-order mark; it grows by
    // another pass over the bytes once the check finds that they must be
    // converted (the check stops early at bytes that are not UTF-8).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// The document's text for a file's bytes, the same characters that
// decodeTextFile gives (encoding chosen by textEncoding), with CRLF and lone
// CR made "\n". Bytes that are valid UTF-8 with no byte-order mark and no CR
// are the text as they are: `file` itself is returned, nothing is copied.
// Otherwise the text is converted once into a buffer of its own. Nothing
// when cancelled.
std::optional<LoadedText> loadText(const SharedBytes& file, const TextLoadOptions& options = {});

} // namespace orelode
