#pragma once

#include <QString>
#include <QStringView>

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

// The numeric value of a text as the manifest's version fields are read:
// leading blanks skipped, then an optional sign, digits and a decimal part;
// anything after that is ignored and a text without digits counts 0.
double numericValue(QStringView text);

// Whether the offered version (numbers separated by ".") equals the running
// one: the first three fields compared as numbers, a missing field counting
// 0 and a fourth ignored. Equality, not order: an older one is offered too.
bool isCurrentVersion(QStringView offered, int major, int minor, int bug);

} // namespace orelode
