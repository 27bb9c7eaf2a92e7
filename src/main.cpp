#include "app/app.h"

#include <QCommandLineParser>

int main(int argc, char** argv)
{
    App app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Counts strings in a body of text."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A text file to load into the text area."),
                                 QStringLiteral("[file]"));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    app.start(files.isEmpty() ? QString() : files.first());
    return App::exec();
}
