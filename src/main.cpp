#include "app/app.h"
#include "app/count_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "count") == 0)
        return runCountCommand(argc, argv);

    // The command line is read before any window exists, so that --help,
    // --version and mistakes need no display.
    QString file;
    {
        QCoreApplication commandLine(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("orelode"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ORELODE_VERSION_TEXT));
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Counts strings in a body of text.\n\n"
            "  orelode [FILE]              opens the window, with FILE in its text area\n"
            "  orelode count [OPTIONS] FILE...   counts on the command line (orelode count --help)"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A text file to load into the text area."),
                                     QStringLiteral("[FILE]"));
        if (!parser.parse(commandLine.arguments()) || parser.positionalArguments().size() > 1) {
            const QString error = parser.errorText().isEmpty() ? QStringLiteral("only one FILE can be opened")
                                                               : parser.errorText();
            print(stderr, QStringLiteral("orelode: %1\nTry 'orelode --help'.\n").arg(error));
            return 2;
        }
        // --help-all, which the parser lists beside --help, has no options to
        // add: the window takes none of Qt's.
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
            print(stdout, parser.helpText());
            return 0;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            print(stdout, QStringLiteral("orelode %1\n").arg(QCoreApplication::applicationVersion()));
            return 0;
        }
        file = parser.positionalArguments().value(0);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        print(stderr, QStringLiteral("orelode: there is no display to show the window on. Run it on a desktop, under "
                                     "xvfb-run, or count with 'orelode count'.\n"));
        return 1;
    }

    App app(argc, argv);
    app.start(file);
    return App::exec();
}
