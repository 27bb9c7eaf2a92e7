#pragma once

// Reads a CSV or JSON table back as a real parser does (Python's csv or json
// module, tests/app/read_table.py): the header first, every cell as bytes.
// The test's target defines ORELODE_PYTHON and ORELODE_TABLE_READER.

#include <QByteArrayList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>

inline QList<QByteArrayList> parsed(const QByteArray& out, const char* format)
{
    QProcess p;
    p.start(QStringLiteral(ORELODE_PYTHON), {QStringLiteral(ORELODE_TABLE_READER), QLatin1String(format)});
    p.write(out);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("the %s reader failed: %s", format, p.readAllStandardError().constData());
    QList<QByteArrayList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QByteArrayList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << QByteArray::fromHex(cell.toString().toLatin1());
        rows << cells;
    }
    return rows;
}

