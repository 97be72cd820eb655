// Runs the plug-in update of the client in a process of its own, so that a test can kill it
// in the middle:  plugin_updater BASE_URL DATA_FOLDER [PAUSE_FILE MARKER]
// With PAUSE_FILE the update stops for good once the download of that file has begun, after
// writing MARKER.
#include <qlnwin/pdForm.h>

#include <qlnlib/qlnintf.h>
#include <qlnplatform/Forms.h>

#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {
class Shell : public IMainForm
{
public:
    void StartWorkspace() override {}
    void OpenSession() override {}
    void ShowHelp(const QString &, const QString &) override {}
    TQLNApp *GetPluginApp(const QString &) override { return nullptr; }
    void LoadScreens() override {}
    void SetStatus(const QString &) override {}
    void SetProgress(int, int) override {}
    int OpenScreen(const QString &, const QString &, const QString &) override { return 0; }
    void CheckScreenAccess(const QString &, const QString &) override {}
    void BeginWait() override {}
    void EndWait() override {}
    void SetPassword(const QString &) override {}
    void ReloadInterface() override {}
    void LoadLogo() override {}
};
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 5) {
        std::fprintf(stderr, "usage: plugin_updater BASE_URL DATA_FOLDER [PAUSE_FILE MARKER]\n");
        return 2;
    }
    Shell shell;
    MainForm = &shell;
    QLN_Path = args[1];
    CurrentLang = QStringLiteral("eng");
    QString error;
    app.OnException = [&](TObject *, const Exception &E) { error = E.Message(); };

    auto *w = new TPluginDownload(nullptr);
    w->DataFolder = args[2];
    QTimer pause;
    if (args.size() == 5) {
        pause.setInterval(1);
        QObject::connect(&pause, &QTimer::timeout, [&] {
            if (w->FileName != args[3])
                return;
            QFile marker(args[4]);
            if (marker.open(QIODevice::WriteOnly))
                marker.write("paused");
            marker.close();
            for (;;)
                QThread::sleep(1);
        });
        pause.start();
    }
    try {
        if (w->CheckPlugins())
            w->RunPluginUpdate();
    } catch (const Exception &e) {
        error = e.Message();
    }
    w->Free();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "plugin_updater: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
