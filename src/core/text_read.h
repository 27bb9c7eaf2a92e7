#pragma once

#include "core/line_breaker.h"
#include "core/line_index.h"
#include "core/text_load.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orelode {

// Reads up to `length` bytes of a file from byte `at` into `into` and
// returns how many came: fewer only at the file's end. Called from several
// threads at once, on ranges that never overlap. Throws Error when a read
// fails.
using ReadAt = std::function<std::size_t(char* into, std::uint64_t at, std::size_t length)>;

struct TextReadOptions {
    // Bytes read, checked and counted at once, while they are in the cache.
    std::size_t piece = std::size_t(1) << 20;
    // Threads that share the work (this one and threads - 1 more).
    int threads = 1;
    // Set from anywhere to stop; readText then returns nothing.
    const std::atomic<bool>* cancel = nullptr;
    // Called on this thread with the work done so far and its total, in
    // bytes; the total grows once when the text must be converted.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // With a breaker, the rows of every paragraph are counted too, with the
    // anchors of long paragraphs (see LineBreaker::countParagraphLines).
    const LineBreaker* breaker = nullptr;
};

// A file's text read into memory of its own, with its line breaks indexed
// and, when asked, its rows counted.
struct ReadText {
    LoadedText text;
    std::shared_ptr<const LineIndex> index;
    std::vector<std::uint32_t> rows; // one count per paragraph; empty without a breaker
    std::vector<ParagraphAnchors> anchors;
};

// The text of a file of `size` bytes, read a piece at a time by `read` into
// memory the text owns, so that nothing done to the file afterwards changes
// it. Each piece is checked for UTF-8, its line breaks counted and its
// paragraphs broken into rows as soon as it is read. Bytes that are not the
// text as they are (a byte-order mark, a CR, not UTF-8) are then converted
// as loadText converts them. A file that grows while it is read gives its
// first `size` bytes; one that shrinks gives the bytes up to where it came
// to an end. Nothing when cancelled. Throws what `read` throws, and
// std::bad_alloc when the memory for the text cannot be had.
std::optional<ReadText> readText(std::uint64_t size, const ReadAt& read, const TextReadOptions& options);

// The same for bytes already in memory: loadText, then the index and rows.
std::optional<ReadText> indexText(const SharedBytes& bytes, const TextReadOptions& options);

} // namespace orelode
