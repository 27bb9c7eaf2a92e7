#pragma once
// Random cases for the string counters: texts over small alphabets, where
// candidates, overlaps and near-misses are common, so every stage of a
// filter, and the switches between them, get work.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

struct SmallAlphabetCase {
    std::string text;
    std::string pattern;
};

// A text over one of a few small alphabets (one byte to ten letters, NUL and
// 0xFF among them), of fewer than `usual` bytes, or one case in eight fewer
// than `longest`; and a string to look for in it: half the time a piece of
// the text, so that it occurs at least once.
inline SmallAlphabetCase smallAlphabetCase(std::mt19937& rng, std::size_t usual, std::size_t longest)
{
    static const std::string alphabets[] = {"a", "ab", "abc", std::string("a\0\xff", 3), "abcdefghij"};
    const std::string& alphabet = alphabets[rng() % std::size(alphabets)];
    auto randomString = [&](std::size_t length) {
        std::string s(length, '\0');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    SmallAlphabetCase c;
    const std::size_t n = rng() % 8 == 0 ? rng() % longest : rng() % usual;
    c.text = randomString(n);
    if (n > 0 && rng() % 2 == 0) {
        const std::size_t at = rng() % n;
        c.pattern = c.text.substr(at, 1 + rng() % std::min<std::size_t>(40, n - at));
    } else {
        c.pattern = randomString(1 + rng() % 12);
    }
    return c;
}
