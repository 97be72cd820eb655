#pragma once

// The main window without its login phase: made, given a login module with a few strings,
// and shown, so that tree, menus, status and screens can be driven directly. Screens open
// through a recording OpenScreen when the test asks for it.

#include "shell_test_util.h"

#include "qlnwin/login_app.h"
#include "qlnwin/main.h"

#include "qlnplatform/Wire.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace shelltest {

// One application of a screens list: name, id and (id, name) of its screens; the texts are
// Base64-encoded when the list is written.
struct ListedApp
{
    QString name;
    QString id;
    QList<QPair<QString, QString>> screens;
};

// The Base64 answer of listScreens for these applications.
inline QString screensReply(const QList<ListedApp> &apps)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<applications>\n");
    for (const ListedApp &a : apps) {
        xml += QStringLiteral("<application NAME=\"%1\" ID=\"%2\">").arg(Base64Encode(a.name), Base64Encode(a.id));
        for (const auto &s : a.screens)
            xml += QStringLiteral("<screen ID=\"%1\" NAME=\"%2\"/>").arg(Base64Encode(s.first), Base64Encode(s.second));
        xml += QStringLiteral("</application>\n");
    }
    xml += QStringLiteral("</applications>\n");
    return QString::fromLatin1(EncodeBase64(xml.toUtf8()));
}

// A main window whose OpenScreen only records what it was asked (AppId|ScrId|Caption).
class RecordingMain : public TffMain
{
public:
    explicit RecordingMain(TComponent *owner) : TffMain(owner) {}
    QStringList opened;
    int OpenScreen(const QString &AppId, const QString &ScrId, const QString &Caption) override
    {
        opened << AppId + QLatin1Char('|') + ScrId + QLatin1Char('|') + Caption;
        return 0;
    }
};

template <class Main = TffMain>
class MainWindowFixture
{
public:
    explicit MainWindowFixture(bool show = true)
    {
        main = new Main(Application);
        main->OnCreate = nullptr; // no login phase
        main->qlnPropsStore1->SetRegistryKey(QString::fromUtf16(shell::kClientKey));
        LoginApp = new TLoginApp(main);
        LoginApp->AfterConstruction();
        LoginApp->AddLocString(QStringLiteral("303"), QStringLiteral("Ready"));
        LoginApp->AddLocString(QStringLiteral("105"), QStringLiteral("Loading screens"));
        LoginApp->AddLocString(QStringLiteral("50"), QStringLiteral("Loading logo"));
        MainForm = main;
        MainLocalization = LoginApp;
        main->SetClientWidth(367);
        main->SetClientHeight(600);
        if (show)
            main->Show(); // the first show loads the stored settings

    }
    ~MainWindowFixture()
    {
        main->Free();
        LoginApp = nullptr;
        MainForm = nullptr;
        MainLocalization = nullptr;
    }

    ShellState state;
    MessageBoxes boxes;
    Main *main = nullptr;
};

} // namespace shelltest
