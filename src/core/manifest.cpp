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

double numericValue(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

bool isCurrentVersion(QStringView offered, int major, int minor, int bug)
{
    const auto fields = offered.split(QLatin1Char('.'));
    auto field = [&](int i) { return i < fields.size() ? numericValue(fields[i]) : 0.0; };
    return field(0) == major && field(1) == minor && field(2) == bug;
}

} // namespace orelode
