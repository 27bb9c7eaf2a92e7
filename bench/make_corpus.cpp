// Writes the benchmark corpus and its 28 search strings to files, for timing
// whole commands from outside: make_corpus BYTES CORPUS_FILE STRINGS_FILE.

#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_corpus BYTES CORPUS_FILE STRINGS_FILE\n");
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
    // Built from 1 MiB of generated text repeated, as a large file of
    // related documents would be.
    const std::string unit = englishCorpus(1 << 20);
    std::FILE* corpus = std::fopen(argv[2], "wb");
    std::FILE* strings = std::fopen(argv[3], "wb");
    if (!corpus || !strings) {
        std::perror("make_corpus");
        return 1;
    }
    for (std::size_t written = 0; written < bytes; written += unit.size())
        std::fwrite(unit.data(), 1, std::min(unit.size(), bytes - written), corpus);
    for (const std::string& s : searchStrings()) {
        if (s != "\n") // a list file holds one string a line
            std::fprintf(strings, "%s\n", s.c_str());
    }
    std::fprintf(strings, "%s\n", "Line");
    return std::fclose(corpus) == 0 && std::fclose(strings) == 0 ? 0 : 1;
}
