/*
 * Picks named fields out of a tagged text by plain string search, with no XML parsing, so
 * attributes, entities and nesting get no special treatment. readManifest rejects the text as a
 * whole or returns values stripped of direction controls. The remaining functions prepare text for
 * display and compare a dotted version with three numbers.
 */
#include "core/manifest.h"

#include <QRegularExpression>

namespace orelode {

QString startTag(const QString& name)
{
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString endTag(const QString& name)
{
    return QStringLiteral("</") + name + QLatin1Char('>');
}

// The first start tag wins, and the value runs to the nearest end tag after it. A missing tag
// gives the same empty result as an empty field, which is why readManifest calls unterminated
// first.
QString returnValue(QStringView content, const QString& name)
{
    const QString start = startTag(name);
    const qsizetype at = content.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype begin = at + start.size();
    const qsizetype end = content.indexOf(endTag(name), begin);
    if (end < 0)
        return {};
    return content.sliced(begin, end - begin).toString();
}

namespace {

bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

// Whether `name` begins with a start tag and has no end tag after it.
bool unterminated(QStringView content, const QString& name)
{
    const QString start = startTag(name);
    const qsizetype at = content.indexOf(start);
    return at >= 0 && content.indexOf(endTag(name), at + start.size()) < 0;
}

} // namespace

std::optional<Manifest> readManifest(QStringView content)
{
    const QString version = QStringLiteral("CurrentVersion");
    const QString description = QStringLiteral("Description");
    const QString free = QStringLiteral("Free");
    // A field that is absent altogether passes this check: only the version is required.
    for (const QString& name : {version, description, free}) {
        if (unterminated(content, name))
            return std::nullopt;
    }
    Manifest manifest;
    manifest.version = withoutDirectionControls(returnValue(content, version));
    // Trimming serves the test alone; the stored version keeps its blanks.
    if (manifest.version.trimmed().isEmpty())
        return std::nullopt;
    manifest.description = withoutDirectionControls(returnValue(content, description));
    // The match is exact, so "yes" or "Yes " counts as false.
    manifest.free = withoutDirectionControls(returnValue(content, free)) == QLatin1String("Yes");
    return manifest;
}

QString withoutDirectionControls(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isDirectionControl(c.unicode()))
            kept += c;
    }
    return kept;
}

// The marks added here are among those withoutDirectionControls removes, so strip first and
// isolate afterwards.
QString isolatedInSentence(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        // Steps over the low surrogate already consumed.
        if (c > 0xFFFF)
            ++i;
        const QChar::Direction d = QChar::direction(c);
        if (d == QChar::DirR || d == QChar::DirAL)
            return QChar(0x2068) + text + QChar(0x2069);
    }
    return text;
}

double numericValue(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Tests equality, not order. Missing fields count as 0 and those past the third are ignored: "2.1"
// matches 2, 1, 0, and so does "2.1b.0.7".
bool isCurrentVersion(QStringView offered, int major, int minor, int bug)
{
    const auto fields = offered.split(QLatin1Char('.'));
    auto field = [&](int i) { return i < fields.size() ? numericValue(fields[i]) : 0.0; };
    return field(0) == major && field(1) == minor && field(2) == bug;
}

} // namespace orelode
