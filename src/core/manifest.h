#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace orelode {

// Reading the update manifest: a text in which three values stand between a
// start tag "<Name>" and an end tag "</Name>". No XML parsing: no attributes,
// no entities, any order, anything else ignored.

QString startTag(const QString& name);
QString endTag(const QString& name);

// The text between the first start tag of `name` and the first end tag of
// `name` after it, verbatim. Empty when either tag is missing, so that a
// truncated or hostile page never makes the reader step outside the text.
QString returnValue(QStringView content, const QString& name);

// What the update check takes from a manifest, every value without the
// controls that set the direction of text (withoutDirectionControls).
struct Manifest {
    QString version;
    QString description;
    bool free = false; // "Free" is exactly "Yes"
};

// The manifest in `content`, or nothing when it is not one: its
// "CurrentVersion" missing, blank or without its end tag, or a "Description"
// or "Free" begun and never ended, as in a page cut short. A "Description"
// or "Free" left out reads as empty.
std::optional<Manifest> readManifest(QStringView content);

// `text` without the characters that change the direction of the text
// around them: the embeddings, overrides and their end (U+202A..U+202E), the
// isolates (U+2066..U+2069) and the marks U+200E and U+200F. A downloaded
// value can then turn nothing around but itself.
QString withoutDirectionControls(QStringView text);

// `text`, already without direction controls, ready to stand inside a
// sentence of the program's own: when it holds right-to-left letters, it is
// set apart by U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE,
// so that the sentence's own words and punctuation keep their order.
QString isolatedInSentence(const QString& text);

// The numeric value of a text as the manifest's version fields are read:
// leading blanks skipped, then an optional sign, digits and a decimal part;
// anything after that is ignored and a text without digits counts 0.
double numericValue(QStringView text);

// Whether the offered version (numbers separated by ".") equals the running
// one: the first three fields compared as numbers, a missing field counting
// 0 and a fourth ignored. Equality, not order: an older one is offered too.
bool isCurrentVersion(QStringView offered, int major, int minor, int bug);

} // namespace orelode
