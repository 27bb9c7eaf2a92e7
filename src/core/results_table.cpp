/*
 * Turns a table of counts into UTF-8 text, with formatResults choosing the writer for the format
 * asked for. The Text and TSV writers share one step that renders the whole table into string
 * cells, header first and total last, and differ only in how they join them. The CSV and JSON
 * writers read the table directly, because they carry the strings themselves rather than only a
 * shown form. The cell functions keep no state between calls, so rows written one at a time come
 * out in the same form as a whole table.
 */
#include "core/results_table.h"

#include "core/display_string.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace orelode {

namespace {

QString text(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

// A count of 0 gives "0" and a missing one gives an empty string, so the two stay apart;
// alignedText relies on that emptiness to put its "-".
QString number(const std::optional<std::int64_t>& count)
{
    return count ? QString::number(*count) : QString();
}

// The table's cells as Text and TSV show them; `leading` tells how many
// columns at the left hold names rather than counts. Text quotes every
// string, so that blanks show where columns are aligned with blanks; TSV only
// those that need it.
QList<QStringList> shownCells(const ResultsTable& table, TableFormat format, qsizetype& leading)
{
    const bool numbered = !table.slotHeading.empty();
    // Handed back to alignedText, which aligns these columns left: row number and string, or the
    // string alone.
    leading = numbered ? 2 : 1;
    QList<QStringList> cells;
    QStringList header;
    if (numbered)
        header << text(table.slotHeading);
    header << text(table.stringHeading);
    for (const std::string& c : table.columns)
        header << text(displayName(c));
    cells << header;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        QStringList row;
        if (numbered)
            row << QString::number(r + 1);
        row << text(format == TableFormat::Tsv ? tsvCell(table.rows[r].string) : displayString(table.rows[r].string));
        for (const auto& count : table.rows[r].counts)
            row << number(count);
        cells << row;
    }
    if (table.total) {
        // The label stands in the first column. In a numbered table that is the number's column,
        // so an empty string cell follows to keep the counts under their headings.
        QStringList row{text(table.total->string)};
        if (numbered)
            row << QString();
        for (const auto& count : table.total->counts)
            row << number(count);
        cells << row;
    }
    return cells;
}

QByteArray tsv(const ResultsTable& table)
{
    qsizetype leading = 0;
    QString out;
    // Cells are joined without further escaping. File names and search strings were escaped in
    // shownCells; the slot and string headings and the total's label go in as given, so they must
    // hold no tab or line break.
    for (const QStringList& row : shownCells(table, TableFormat::Tsv, leading))
        out += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return out.toUtf8();
}

QByteArray alignedText(const ResultsTable& table)
{
    qsizetype leading = 0;
    const QList<QStringList> cells = shownCells(table, TableFormat::Text, leading);
    // The header row is always there, so first() has a row to take. It also sets the number of
    // columns: no row may hold more counts than the table has columns, or widths would be indexed
    // past its end.
    QList<qsizetype> widths(cells.first().size(), 0);
    for (const QStringList& row : cells) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    QString out;
    for (const QStringList& row : cells) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            // A name in the last column gets width 0, which adds no blanks at the line's end. Only
            // count columns turn an empty cell into "-"; the total's empty string cell stays
            // blank. With a width of 5, a count of 42 is written as three blanks and "42".
            line += c < leading ? row[c].leftJustified(c + 1 < row.size() ? widths[c] : 0)
                                : (row[c].isEmpty() ? QStringLiteral("-") : row[c]).rightJustified(widths[c]);
        }
        out += line + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QByteArray csv(const ResultsTable& table)
{
    const bool numbered = !table.slotHeading.empty();
    // `first` is written as it comes and only in a numbered table, so the caller must have made a
    // CSV cell of it; `string` is quoted here.
    auto line = [&](const QByteArray& first, const std::string& string, const auto& counts) {
        QByteArray out = numbered ? first + ',' : QByteArray();
        out += csvCell(string);
        for (const auto& count : counts)
            out += ',' + number(count).toLatin1();
        return out + '\n';
    };
    QByteArray out = numbered ? csvCell(table.slotHeading) + ',' : QByteArray();
    out += csvCell(table.stringHeading);
    for (const std::string& c : table.columns)
        out += ',' + csvCell(c);
    out += '\n';
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        out += line(QByteArray::number(qulonglong(r + 1)), table.rows[r].string, table.rows[r].counts);
    // As in shownCells, the label takes the first column: the number's place with an empty string
    // cell after it, or the string's place when rows are not numbered.
    if (table.total)
        out += numbered ? line(csvCell(table.total->string), {}, table.total->counts)
                     : line({}, table.total->string, table.total->counts);
    return out;
}

QJsonArray jsonCounts(const ResultsTable::Row& row)
{
    QJsonArray counts;
    // JSON numbers are passed as doubles, exact up to 2^53; a missing count becomes null, so each
    // entry keeps its place beside "files".
    for (const auto& count : row.counts)
        counts.append(count ? QJsonValue(double(*count)) : QJsonValue());
    return counts;
}

QByteArray json(const ResultsTable& table)
{
    QJsonArray files;
    for (const std::string& c : table.columns)
        files.append(text(c));
    QJsonArray rows;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        QJsonObject row{{QStringLiteral("string"), text(table.rows[r].string)},
                        {QStringLiteral("shown"), text(displayString(table.rows[r].string))},
                        {QStringLiteral("counts"), jsonCounts(table.rows[r])}};
        if (!table.slotHeading.empty())
            row.insert(QStringLiteral("slot"), double(r + 1));
        rows.append(row);
    }
    // QJsonObject keeps its keys sorted, so the order in which they are inserted does not show in
    // the output.
    QJsonObject document{{QStringLiteral("files"), files}, {QStringLiteral("strings"), rows}};
    if (table.total) {
        document.insert(QStringLiteral("total"), QJsonObject{{QStringLiteral("label"), text(table.total->string)},
                                                             {QStringLiteral("counts"), jsonCounts(*table.total)}});
    }
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace

// One CSV cell as RFC 4180 has it: quoted when it holds a comma, quote, CR
// or line break, inner quotes doubled. The bytes are kept as they are, so a
// cell holds the string itself.
QByteArray csvCell(QByteArrayView bytes)
{
    QByteArray cell;
    appendCsvCell(cell, bytes);
    return cell;
}

void appendCsvCell(QByteArray& out, QByteArrayView bytes)
{
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    // An empty cell also takes this way and adds nothing, not a pair of quotes.
    if (std::none_of(bytes.begin(), bytes.end(), special)) {
        out += bytes;
        return;
    }
    // A cell holding a"b is written as "a""b".
    out += '"';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string tsvCell(std::string_view bytes)
{
    return displayName(bytes);
}

QByteArray jsonString(QByteArrayView bytes)
{
    // Written by the same writer as the whole tables, inside an array whose
    // brackets are then taken off.
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromUtf8(bytes)}).toJson(QJsonDocument::Compact);
    // For the string a the array is ["a"], 5 bytes; 3 bytes from index 1 leave "a" with its
    // quotes. This needs the compact form, which puts no blanks or line breaks around the element.
    return array.sliced(1, array.size() - 2);
}

QByteArray formatResults(const ResultsTable& table, TableFormat format)
{
    switch (format) {
    case TableFormat::Text:
        return alignedText(table);
    case TableFormat::Tsv:
        return tsv(table);
    case TableFormat::Csv:
        return csv(table);
    case TableFormat::Json:
        return json(table);
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

} // namespace orelode
