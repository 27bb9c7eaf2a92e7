#pragma once
// Another program at work on a file, as a person's editor or a script
// would be: a command run in a process of its own, waited for.

#include <QProcess>
#include <QStringList>
#include <QtTest>

// Runs `program` with `arguments`, in which FILE and OTHER stand for the
// paths given, and fails the test unless it ends well.
inline void runElsewhere(const QString& program, QStringList arguments, const QString& file = QString(),
                         const QString& other = QString())
{
    for (QString& a : arguments) {
        if (!file.isEmpty())
            a.replace(QStringLiteral("FILE"), file);
        if (!other.isEmpty())
            a.replace(QStringLiteral("OTHER"), other);
    }
    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1String(": ")
                        + QString::fromLocal8Bit(process.readAllStandardError())));
}

// A shell script run elsewhere, the file's path its $1.
inline void runScriptElsewhere(const QString& script, const QString& path)
{
    runElsewhere(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), path});
}
