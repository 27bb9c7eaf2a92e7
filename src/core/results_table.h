#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orelode {

// A table of counts: a row a search string, a count column a text counted
// (a file, or the text of the window). Copy Results and every output format
// of `orelode count` are written from one.
struct ResultsTable {
    struct Row {
        std::string string; // the bytes searched for; a total's label
        std::vector<std::optional<std::int64_t>> counts; // a column each; none where nothing was counted
    };

    std::string slotHeading;          // a first column numbering the rows from 1; none when empty
    std::string stringHeading;
    std::vector<std::string> columns; // each count column's heading, as given (a file name's bytes)
    std::vector<Row> rows;
    std::optional<Row> total;         // a last row, its label in the first column
};

enum class TableFormat {
    Text, // columns aligned with blanks, strings left and counts right, "-" for no count
    Tsv,  // tab-separated, an empty cell for no count
    Csv,  // RFC 4180, the strings and headings themselves
    Json, // {"files": [headings], "strings": [{"string", "shown", "counts"}]}
};

// The table as text in `format`, UTF-8. Text shows strings in their quoted,
// escaped form (displayString), so that every string is visible between
// columns aligned with blanks; TSV shows them as tsvCell does, and both show
// headings as displayName does, so no cell holds a tab or a line break. CSV
// keeps every byte as it is; JSON holds both, bytes that are not UTF-8
// reading as U+FFFD.
QByteArray formatResults(const ResultsTable& table, TableFormat format);

// The cells of those formats one at a time, for a table written a row at a
// time (the occurrences `orelode count --positions` streams, too many to
// hold): a CSV cell as RFC 4180 has it, the bytes kept as they are; and a
// JSON string, with its quotes, as the JSON table writes one (bytes that are
// not UTF-8 reading as U+FFFD). A TSV cell is the string as it is, as
// `cut`, `join` and `sort` take it, unless it holds a tab, a line break, a
// quote, a backslash or anything that is not printable UTF-8: then it is
// quoted and escaped as displayString writes it (as displayName has it).
QByteArray csvCell(QByteArrayView bytes);
void appendCsvCell(QByteArray& out, QByteArrayView bytes); // csvCell(bytes) appended to `out`
QByteArray jsonString(QByteArrayView bytes);
std::string tsvCell(std::string_view bytes);

} // namespace orelode
