// The program entry: the application object, the main window (whose creation runs the whole
// login phase), and the message loop only when the login succeeded.

#include "qlnwin/main.h"
#include "qlnwin/registration.h"
#include "qlnwin/version.h"

#include "startup_probe.h"

#include "qlnplatform/Forms.h"

#include <QCommandLineParser>
#include <QIcon>

namespace {

// --help and --version answer without a display and end the program; nothing else on the
// command line changes what the program does (Qt's own options aside, which the application
// object takes).
void answerCommandLine(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The desktop client of the Quillon business application server."));
    // "-reverse" and the like are Qt's words, not bundles of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments); // unknown arguments are ignored
    const bool helpAll = parser.optionNames().contains(QStringLiteral("help-all"));
    if (!parser.isSet(help) && !parser.isSet(version) && !helpAll)
        return;
    QCoreApplication app(argc, argv);
    if (parser.isSet(version))
        parser.showVersion();
    if (helpAll) // with Qt's own options, which only the parser's own run lists
        parser.process(QStringList{arguments.value(0), QStringLiteral("--help-all")});
    parser.showHelp();
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/qlnwin/icon/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(shell::programVersion()));
    answerCommandLine(argc, argv);
    TApplication app(argc, argv);
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(QLN_APP_ID));
    app.SetTitle(QStringLiteral("Quillon Windows Client 1.2"));
    // The application itself shows no task bar entry: Qt has no hidden owner window that
    // could have one; every window that should have one is a top-level window of its own.
    shell::installStartupProbe();
    shell::registerShellClasses();

    TffMain *main = nullptr;
    try {
        main = app.CreateForm<TffMain>();
    } catch (const Exception &e) {
        // The main window is gone with its exception handler: say it here.
        shell::showException(e);
        return 1;
    } catch (const std::exception &e) {
        shell::showException(Exception(QString::fromLocal8Bit(e.what())));
        return 1;
    }
    if (main->Running())
        app.Run();
    return 0;
}
