/*
 * Decides what a start of the program does: count on the command line, print help or version, or
 * open the window. A first argument of "count" hands everything to runCountCommand(). Otherwise
 * the arguments are parsed under a short-lived QCoreApplication, and only the file name and
 * whether a display was named are carried on to the App that shows the window. Mistakes on the
 * command line end with 2, a missing display with 1, and help and version with 0.
 */
#include "app/app.h"
#include "app/count_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// Converts to the encoding of the user's locale. The converted bytes are a temporary that lives
// until the end of the statement, so the pointer is good for fputs() but must not be stored.
void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

// Qt's standard options, which the window's QApplication takes out of the
// command line itself: those of QCoreApplication, QGuiApplication (with the
// ones of X11) and QApplication, in Qt's words.
struct QtOption {
    const char* name;
    const char* value; // none for a switch
    const char* description;
};

// Whether an entry has a value name decides how the next word is read. With "style" as it stands,
// "-style Fusion a.txt" leaves one positional argument, a.txt; were it listed as a switch, Fusion
// would count as a second FILE and the start would fail.
constexpr QtOption kQtOptions[] = {
    {"qmljsdebugger", "value",
     "Activates the QML/JS debugger with a specified port. The value must be of format port:1234[,block]. "
     "\"block\" makes the application wait for a connection."},
    {"platform", "platformName[:options]",
     "QPA plugin. See QGuiApplication documentation for available options for each plugin."},
    {"platformpluginpath", "path", "Path to the platform plugins."},
    {"platformtheme", "theme", "Platform theme."},
    {"plugin", "plugin", "Additional plugins to load, can be specified multiple times."},
    {"qwindowgeometry", "geometry", "Window geometry for the main window, using the X11-syntax, like 100x100+50+50."},
    {"qwindowicon", "icon", "Default window icon."},
    {"qwindowtitle", "title", "Title of the first window."},
    {"reverse", nullptr, "Sets the application's layout direction to Qt::RightToLeft (debugging helper)."},
    {"session", "session", "Restores the application from an earlier session."},
    {"display", "display", "Display name, overrides $DISPLAY."},
    {"name", "name", "Instance name according to ICCCM 4.1.2.5."},
    {"nograb", nullptr, "Disable mouse grabbing (useful in debuggers)."},
    {"dograb", nullptr, "Force mouse grabbing (even when running in a debugger)."},
    {"visual", "id", "ID of the X11 Visual to use."},
    {"geometry", "geometry", "Alias for --qwindowgeometry."},
    {"icon", "icon", "Alias for --qwindowicon."},
    {"title", "title", "Alias for --qwindowtitle."},
    {"style", "style", "Sets the application GUI style. Possible values depend on the system configuration."},
    {"stylesheet", "stylesheet",
     "Sets the application style sheet. The value must be a path to a file that contains the Style Sheet."},
    {"widgetcount", nullptr,
     "Prints debug message at the end about number of widgets left undestroyed and maximum number of widgets "
     "existed at the same time."},
};

// The window's command line. Qt's options are read too, so that their
// values are not taken for a FILE, written as Qt writes them (-style Fusion,
// --style=Fusion); --help-all lists them, --help does not.
void describe(QCommandLineParser& parser, bool listQtOptions)
{
    // Without this mode Qt reads "-style" as the run of one-letter options s, t, y, l and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Counts strings in a body of text.\n\n"
        "  orelode [FILE]              opens the window, with FILE in its text area\n"
        "  orelode count [OPTIONS] FILE...   counts on the command line (orelode count --help)"));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const QtOption& qt : kQtOptions) {
        // An empty value name makes the option a switch that takes no value, which is how the
        // entries with nullptr come out.
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromLatin1(qt.description),
                                  qt.value ? QString::fromLatin1(qt.value) : QString());
        if (!listQtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A text file to load into the text area."),
                                 QStringLiteral("[FILE]"));
}

} // namespace

int main(int argc, char** argv)
{
    // Only the first argument is compared, and exactly. A file called count can still be opened as
    // "./count", or after an option, as in "-style Fusion count".
    if (argc > 1 && std::strcmp(argv[1], "count") == 0)
        return runCountCommand(argc, argv);

    // The command line is read before any window exists, so that --help,
    // --version and mistakes need no display.
    QString file;
    // Declared outside the block, like file, because the parser they are filled from is gone when
    // the block ends.
    bool displayGiven = false;
    {
        // Qt allows one application object at a time, so the block has to destroy this one before
        // App is constructed below.
        QCoreApplication commandLine(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("orelode"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ORELODE_VERSION_TEXT));
        QCommandLineParser parser;
        describe(parser, false);
        // parse() only reports errors, where process() would act on them and exit by itself. Two
        // files parse without an error, so errorText() is then empty and the message is supplied
        // here. This test comes before the help options, so "--help a b" is still a mistake.
        if (!parser.parse(commandLine.arguments()) || parser.positionalArguments().size() > 1) {
            const QString error = parser.errorText().isEmpty() ? QStringLiteral("only one FILE can be opened")
                                                               : parser.errorText();
            print(stderr, QStringLiteral("orelode: %1\nTry 'orelode --help'.\n").arg(error));
            return 2;
        }
        if (parser.isSet(QStringLiteral("help"))) {
            print(stdout, parser.helpText());
            return 0;
        }
        if (parser.isSet(QStringLiteral("help-all"))) {
            // The first parser was described with Qt's options hidden, so a second one is set up
            // to list them.
            QCommandLineParser all;
            describe(all, true);
            print(stdout, all.helpText());
            return 0;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            print(stdout, QStringLiteral("orelode %1\n").arg(QCoreApplication::applicationVersion()));
            return 0;
        }
        // value(0) gives an empty string when no FILE was named.
        file = parser.positionalArguments().value(0);
        // A platform or display given on the command line says where the
        // window goes.
        displayGiven = parser.isSet(QStringLiteral("platform")) || parser.isSet(QStringLiteral("display"));
    }
    // Unset and empty variables count alike. Any one of them is enough to go on:
    // QT_QPA_PLATFORM=offscreen, for example, passes without a display.
    if (!displayGiven && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        print(stderr, QStringLiteral("orelode: there is no display to show the window on. Run it on a desktop, under "
                                     "xvfb-run, or count with 'orelode count'.\n"));
        return 1;
    }

    // The parser only read Qt's options; the full arguments go on to App so that they can take
    // effect.
    App app(argc, argv);
    app.start(file);
    return App::exec();
}
