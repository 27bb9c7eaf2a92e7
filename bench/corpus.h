#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A deterministic English-like text built in memory (no downloads): words with
// a Zipf-like frequency, sentences and line breaks, a few long phrases, double
// spaces, "--" dashes and some multi-byte UTF-8 (accented words, an em dash,
// curly quotes, an emoji).
std::string englishCorpus(std::size_t bytes);

// Twenty-eight realistic search strings for that corpus: single bytes, short
// words, self-overlapping strings, phrases of 10 to 40 bytes, strings that
// never occur and UTF-8 strings.
const std::vector<std::string>& searchStrings();
