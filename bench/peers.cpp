/*
 * Counts how often each of a list of strings occurs in a text, with two matchers, and builds the
 * texts and string lists to count in. Both matchers do their set-up once, in a constructor or in
 * make, and count then walks the text and returns one total per string, in the order the strings
 * were given. The corpora come from installed files or from generators with fixed seeds, and
 * stringsFrom cuts search strings out of such a text. Several of them share repeatedTo, which
 * brings a text to the wanted size.
 */
#include "peers.h"

#include <QLibraryInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef ORELODE_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

// States are numbered from 0, the root, and state n owns the 256 entries of next_ from n * 256 and
// the list ends_[n]. The two grow together, so ends_.size() is the number of the next new state.
AhoCorasick::AhoCorasick(const std::vector<std::string>& strings) : strings_(strings.size())
{
    // The trie, with -1 for a missing edge.
    next_.assign(256, -1);
    ends_.emplace_back();
    for (std::size_t s = 0; s < strings.size(); ++s) {
        std::int32_t state = 0;
        for (const char c : strings[s]) {
            const auto b = static_cast<unsigned char>(c);
            if (next_[std::size_t(state) * 256 + b] < 0) {
                next_[std::size_t(state) * 256 + b] = std::int32_t(ends_.size());
                next_.resize(next_.size() + 256, -1);
                ends_.emplace_back();
            }
            state = next_[std::size_t(state) * 256 + b];
        }
        // An empty string would end at the root and so match everywhere; left out, its count stays
        // 0. Equal strings share a state and are each listed there.
        if (!strings[s].empty())
            ends_[std::size_t(state)].push_back(std::int32_t(s));
    }
    // Failure links breadth first, folded into a full table; each state
    // takes the strings that end at its failure state too.
    std::vector<std::int32_t> fail(ends_.size(), 0);
    std::deque<std::int32_t> queue;
    // The root's missing edges loop back to it, so its row is complete before other states copy
    // from it. The first states keep the failure state 0.
    for (int b = 0; b < 256; ++b) {
        std::int32_t& to = next_[std::size_t(b)];
        if (to < 0)
            to = 0;
        else
            queue.push_back(to);
    }
    // A failure state is always nearer the root than its state, so breadth first order has its row
    // and its list finished before they are read here. With "he" and "she", the state for "she"
    // fails to the one for "he" and takes over its string, so the text "she" counts both.
    while (!queue.empty()) {
        const std::int32_t state = queue.front();
        queue.pop_front();
        const std::vector<std::int32_t>& inherited = ends_[std::size_t(fail[std::size_t(state)])];
        ends_[std::size_t(state)].insert(ends_[std::size_t(state)].end(), inherited.begin(), inherited.end());
        for (int b = 0; b < 256; ++b) {
            std::int32_t& to = next_[std::size_t(state) * 256 + std::size_t(b)];
            const std::int32_t viaFail = next_[std::size_t(fail[std::size_t(state)]) * 256 + std::size_t(b)];
            if (to < 0) {
                // Copying the edge here is what lets count take one step per byte and never follow
                // failure links.
                to = viaFail;
            } else {
                fail[std::size_t(to)] = viaFail;
                queue.push_back(to);
            }
        }
    }
}

std::vector<std::int64_t> AhoCorasick::count(std::string_view text) const
{
    std::vector<std::int64_t> counts(strings_, 0);
    std::int32_t state = 0;
    for (const char c : text) {
        state = next_[std::size_t(state) * 256 + static_cast<unsigned char>(c)];
        for (const std::int32_t s : ends_[std::size_t(state)])
            ++counts[std::size_t(s)];
    }
    return counts;
}

#ifdef ORELODE_HAVE_HYPERSCAN
// Returns null if compiling or the scratch allocation fails, so callers must check. Each string's
// index is its id, which the match callback uses as an index into the counts.
std::unique_ptr<HyperscanCounter> HyperscanCounter::make(const std::vector<std::string>& strings)
{
    std::vector<const char*> expressions;
    std::vector<std::size_t> lengths;
    std::vector<unsigned> flags;
    std::vector<unsigned> ids;
    for (std::size_t s = 0; s < strings.size(); ++s) {
        expressions.push_back(strings[s].data());
        lengths.push_back(strings[s].size());
        flags.push_back(0); // every end of every match, overlapping ones too
        ids.push_back(unsigned(s));
    }
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(), unsigned(strings.size()),
                             HS_MODE_BLOCK, nullptr, &database, &error) != HS_SUCCESS) {
        std::fprintf(stderr, "hyperscan: %s\n", error ? error->message : "cannot compile");
        hs_free_compile_error(error);
        return nullptr;
    }
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) {
        hs_free_database(database);
        return nullptr;
    }
    std::unique_ptr<HyperscanCounter> counter(new HyperscanCounter);
    counter->database_ = database;
    counter->scratch_ = scratch;
    counter->strings_ = strings.size();
    return counter;
}

// The object owns both handles, which make hands over only after both exist.
HyperscanCounter::~HyperscanCounter()
{
    hs_free_scratch(static_cast<hs_scratch_t*>(scratch_));
    hs_free_database(static_cast<hs_database_t*>(database_));
}

// Scanning writes to the scratch space although the method is const, so one counter must not run
// two scans at once.
std::vector<std::int64_t> HyperscanCounter::count(std::string_view text) const
{
    std::vector<std::int64_t> counts(strings_, 0);
    auto onMatch = [](unsigned id, unsigned long long, unsigned long long, unsigned, void* context) -> int {
        ++(*static_cast<std::vector<std::int64_t>*>(context))[id];
        // A value other than 0 would stop the scan at this match.
        return 0;
    };
    hs_scan(static_cast<const hs_database_t*>(database_), text.data(), unsigned(text.size()), 0,
            static_cast<hs_scratch_t*>(scratch_), onMatch, &counts);
    return counts;
}
#else
// Without Hyperscan there is never a counter, the same null result as a failed set-up.
std::unique_ptr<HyperscanCounter> HyperscanCounter::make(const std::vector<std::string>&)
{
    return nullptr;
}
HyperscanCounter::~HyperscanCounter() = default;
std::vector<std::int64_t> HyperscanCounter::count(std::string_view) const
{
    return {};
}
#endif

namespace {

// Repeats the text and cuts it at the given size, or slightly below it to keep the last character
// whole. An empty text gives spaces, so a corpus whose files are missing still has its full size.
std::string repeatedTo(std::string text, std::size_t bytes)
{
    if (text.empty())
        return std::string(bytes, ' ');
    std::string out;
    out.reserve(bytes + text.size());
    while (out.size() < bytes)
        out += text;
    // Not into a UTF-8 character.
    std::size_t end = bytes;
    // out[end] is the first byte cut off; if it continues a character, the cut moves back to that
    // character's start. Two 2-byte letters cut to 3 bytes leave 2. When end equals out.size(),
    // this reads the terminating null, which stops the loop.
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
        --end;
    out.resize(end);
    return out;
}

// Joins the contents of the matching files; an empty extension list takes every regular file. A
// folder that can't be opened gives an empty text, and an error while moving on ends the walk with
// the files found so far.
std::string filesUnder(const std::filesystem::path& folder, const std::vector<std::string>& extensions)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() &&
            (extensions.empty() || std::find(extensions.begin(), extensions.end(), it->path().extension()) != extensions.end()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end()); // the same text every time
    std::string text;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text += all.str();
    }
    return text;
}

} // namespace

std::string proseCorpus(std::size_t bytes)
{
    return repeatedTo(filesUnder("/usr/share/common-licenses", {}), bytes);
}

std::string dnaCorpus(std::size_t bytes)
{
    // The fixed seed and the plain remainder, with no library distribution, give the same text on
    // every run.
    std::mt19937 rng(16);
    std::string text(bytes, 'A');
    for (char& c : text)
        c = "ACGT"[rng() % 4];
    return text;
}

// Uses all 256 byte values, so the text is generally not valid UTF-8.
std::string randomCorpus(std::size_t bytes)
{
    std::mt19937 rng(17);
    std::string text(bytes, '\0');
    for (char& c : text)
        c = char(rng() & 0xFF);
    return text;
}

std::string sourceCorpus(std::size_t bytes)
{
    // Qt's own headers: C++ that stays the same from one commit to the next.
    const std::string headers = QLibraryInfo::path(QLibraryInfo::HeadersPath).toStdString();
    return repeatedTo(filesUnder(headers + "/QtCore", {".h"}), bytes);
}

std::string nonLatinCorpus(std::size_t bytes)
{
    // Words of Cyrillic, Greek and CJK letters, with spaces and full stops.
    std::mt19937 rng(18);
    // Writes two bytes below 0x800 and three from there on, enough for the ranges used below:
    // 0x430 becomes D0 B0 and 0x4E00 becomes E4 B8 80.
    auto put = [](std::string& out, char32_t cp) {
        if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
        }
        out += char(0x80 | (cp & 0x3F));
    };
    std::vector<std::string> words;
    for (int w = 0; w < 2000; ++w) {
        std::string word;
        const int script = w % 3;
        const int letters = 2 + int(rng() % 8);
        for (int l = 0; l < letters; ++l)
            put(word, script == 0 ? char32_t(0x430 + rng() % 32) : script == 1 ? char32_t(0x3B1 + rng() % 24)
                                                                                : char32_t(0x4E00 + rng() % 3000));
        words.push_back(word);
    }
    std::string text;
    std::geometric_distribution<int> zipfish(0.01);
    while (text.size() < bytes) {
        // Low indexes come up far more often, so a few words are common and many rare, as in real
        // text. The remainder keeps the unbounded draw inside the list.
        text += words[std::size_t(zipfish(rng)) % words.size()];
        text += rng() % 12 == 0 ? ". " : " ";
    }
    return repeatedTo(text, bytes);
}

// Cuts count strings from random places, repeats possible. The text must be longer than longest,
// or the remainder below has no valid range.
std::vector<std::string> stringsFrom(const std::string& text, std::size_t count, std::size_t shortest,
                                     std::size_t longest, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> strings;
    while (strings.size() < count) {
        std::size_t at = rng() % (text.size() - longest);
        std::size_t length = shortest + rng() % (longest - shortest + 1);
        // Both ends move to character starts: the start goes back, then the length grows, so a
        // string can exceed longest by a few bytes. In a text of 2-byte letters, a draw of at 1
        // and length 3 becomes at 0 and length 4.
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            ++length;
        strings.push_back(text.substr(at, length));
    }
    return strings;
}
