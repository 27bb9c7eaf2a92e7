#include "app/app.h"
#include "app/count_command.h"

#include <QCommandLineParser>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "count") == 0)
        return runCountCommand(argc, argv);

    App app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Counts strings in a body of text.\n\n"
                                                    "orelode count --help tells how to count from the command line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A text file to load into the text area."),
                                 QStringLiteral("[file]"));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    app.start(files.isEmpty() ? QString() : files.first());
    return App::exec();
}
