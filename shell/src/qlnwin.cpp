// The program entry: the application object, the main window (whose creation runs the whole
// login phase), and the message loop only when the login succeeded.

#include "qlnwin/main.h"
#include "qlnwin/registration.h"
#include "qlnwin/version.h"

#include "startup_probe.h"

#include "qlnplatform/Forms.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QString::fromLatin1(shell::programVersion()));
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
