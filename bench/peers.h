#pragma once

// The counting core's peers, for the benchmarks: each counts every
// occurrence of every string in one pass, overlapping ones included, as
// Orelode does.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Aho–Corasick with a full transition table (256 entries a state): one table
// lookup a byte, then the strings that end there.
class AhoCorasick {
public:
    explicit AhoCorasick(const std::vector<std::string>& strings);
    std::vector<std::int64_t> count(std::string_view text) const;

private:
    std::vector<std::int32_t> next_;               // state * 256 + byte
    std::vector<std::vector<std::int32_t>> ends_;  // the strings that end at each state
    std::size_t strings_ = 0;
};

// Hyperscan's block mode over all the strings as literals, when the build
// found it; null otherwise.
class HyperscanCounter {
public:
    static std::unique_ptr<HyperscanCounter> make(const std::vector<std::string>& strings);
    HyperscanCounter(const HyperscanCounter&) = delete; // owns the database and the scratch
    HyperscanCounter& operator=(const HyperscanCounter&) = delete;
    ~HyperscanCounter();
    std::vector<std::int64_t> count(std::string_view text) const;

private:
    HyperscanCounter() = default;
    void* database_ = nullptr;
    void* scratch_ = nullptr;
    std::size_t strings_ = 0;
};

// Texts of `bytes` bytes, made the same way every time.
std::string proseCorpus(std::size_t bytes);    // the licence texts every Debian system has
std::string dnaCorpus(std::size_t bytes);      // A, C, G and T
std::string randomCorpus(std::size_t bytes);   // every byte value
std::string sourceCorpus(std::size_t bytes);   // C++: the QtCore headers
std::string nonLatinCorpus(std::size_t bytes); // Cyrillic, Greek and Chinese words in UTF-8

// `count` strings cut from `text` at seeded places, of `shortest` to
// `longest` bytes, never splitting a UTF-8 character.
std::vector<std::string> stringsFrom(const std::string& text, std::size_t count, std::size_t shortest,
                                     std::size_t longest, unsigned seed);
