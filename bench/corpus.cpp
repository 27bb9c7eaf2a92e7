/*
 * Builds repeatable prose in memory and supplies the strings to search it for. The generator draws
 * words and now and then a whole phrase from two fixed tables, joins them into sentences, lines
 * and paragraphs, and cuts the result to the size asked. The search list repeats entries of both
 * tables, so a change to a table can change which searches hit.
 */
#include "corpus.h"

#include <random>

namespace {

// Order matters: a word's place sets its weight, so "the" (1) is drawn twice as often as "of"
// (1/2) and three times as often as "and" (1/3). The literal for "façade" is split because a hex
// escape would take the "ade" after it as more hex digits.
const char* const kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on", "are", "with",
    "as", "I", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "hot", "word",
    "but", "what", "some", "we", "can", "out", "other", "were", "all", "there", "when", "up", "use", "your",
    "how", "said", "an", "each", "she", "which", "do", "their", "time", "if", "will", "way", "about", "many",
    "then", "them", "write", "would", "like", "so", "these", "her", "long", "make", "thing", "see", "him",
    "two", "has", "look", "more", "day", "could", "go", "come", "did", "number", "sound", "no", "most",
    "people", "my", "over", "know", "water", "than", "call", "first", "who", "may", "down", "side", "been",
    "now", "find", "any", "new", "work", "part", "take", "get", "place", "made", "live", "where", "after",
    "back", "little", "only", "round", "man", "year", "came", "show", "every", "good", "me", "give", "our",
    "under", "name", "very", "through", "just", "form", "sentence", "great", "think", "say", "help", "low",
    "line", "differ", "turn", "cause", "much", "mean", "before", "move", "right", "boy", "old", "too", "same",
    "tell", "does", "set", "three", "want", "air", "well", "also", "play", "small", "end", "put", "home",
    "read", "hand", "port", "large", "spell", "add", "even", "land", "here", "must", "big", "high", "such",
    "follow", "act", "why", "ask", "men", "change", "went", "light", "kind", "off", "need", "house", "picture",
    "try", "us", "again", "animal", "point", "mother", "world", "near", "build", "self", "earth", "father",
    "mining", "station", "information", "nation", "question", "walking", "morning", "evening", "nothing",
    "caf\xc3\xa9", "na\xc3\xafve", "fa\xc3\xa7" "ade", "Z\xc3\xbcrich", "cr\xc3\xa8me", "\xe2\x80\x94",
    "\xe2\x80\x9cquoted\xe2\x80\x9d", "\xf0\x9f\x99\x82",
};

const char* const kPhrases[] = {
    "in the middle of the night",
    "It was the best of times, it was the worst",
    "the quick brown fox jumps over",
    "of the people, by the people",
};

} // namespace

std::string englishCorpus(std::size_t bytes)
{
    // With the seed fixed, a shorter corpus is the beginning of a longer one.
    std::mt19937 rng(1234567);
    // Zipf-like: word i is chosen with weight 1 / (i + 1).
    std::vector<double> weights;
    for (std::size_t i = 0; i < std::size(kWords); ++i)
        weights.push_back(1.0 / double(i + 1));
    std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
    std::uniform_int_distribution<int> sentenceLength(4, 18);
    std::uniform_int_distribution<int> percent(0, 99);

    std::string text;
    text.reserve(bytes + 200);
    std::size_t lineStart = 0;
    while (text.size() < bytes) {
        const int n = sentenceLength(rng);
        for (int i = 0; i < n; ++i) {
            // A phrase, drawn 2 times in 100, counts as one word of the sentence.
            std::string w = percent(rng) < 2 ? kPhrases[rng() % std::size(kPhrases)] : kWords[word(rng)];
            // Only ASCII letters are raised; a first byte of a multi-byte character fails the
            // range test and stays whole.
            if (i == 0 && w[0] >= 'a' && w[0] <= 'z')
                w[0] = char(w[0] - 'a' + 'A');
            text += w;
            if (i + 1 < n) {
                const int p = percent(rng);
                text += p < 6 ? ", " : p < 7 ? " -- " : " ";
            }
            // Tested after the word is in, so lines run past 72 bytes: at 72, a 42-byte phrase and
            // a blank make 115.
            if (text.size() - lineStart > 72) {
                text += '\n';
                lineStart = text.size();
            }
        }
        text += percent(rng) < 20 ? ".  " : ". ";
        if (percent(rng) < 10) {
            text += "\n\n";
            lineStart = text.size();
        }
    }
    // The loop stops at or past the size, so this only shortens, mid-sentence if need be.
    text.resize(bytes);
    return text;
}

const std::vector<std::string>& searchStrings()
{
    // Built on the first call and kept. Order matters to callers that index it: the large-file
    // benchmark fills its slots from the front and lists the hits of entry 0, "e".
    static const std::vector<std::string> strings = {
        // single bytes
        "e", ",", "\n",
        // short words
        "the", "and", "of ", "ing", "tion", "water", "people",
        // self-overlapping
        "--", "  ",
        // phrases of 10 to 40 bytes
        "in the middle", "in the middle of the night", "It was the best of times, it was the worst",
        "the quick brown fox", "of the people, by the people", "mother and father",
        // never occur
        "zyzzyva", "xylophonist", "qqqqqqqqqqqqqqqq", "Supercalifragilistic",
        // UTF-8
        "caf\xc3\xa9", "na\xc3\xafve", "\xe2\x80\x94", "\xf0\x9f\x99\x82", "Z\xc3\xbcrich", "cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e",
    };
    return strings;
}
