#pragma once

// TffMain: the main window and the one object behind IMainForm and ILocalization. Its
// creation runs the whole login phase (the login screen, modal); a successful login starts
// the workspace; closing it hides it into the notification area; Exit asks first.
//
// Extension points for the pieces that grow on this window:
// - screens tree, tray application items, HTML view and help: LoadScreens, OpenWebScreen,
//   ShowHelp, ReloadInterface, LoadLogo (main_services.cpp) and the layout (BuildLayout);
// - plug-ins: the catalogue (Plugins()), owned here and made, scanned and freed by
//   CreatePlugins, ScanPlugins and FreePlugins, GetPluginApp, and the two update checks of
//   StartWorkspace, CheckClientUpdate and CheckPluginUpdate (main_plugins.cpp).

#include "qlnlib/TrayIcon.h"
#include "qlnlib/qlnPropsStore.h"
#include "qlnlib/qlnintf.h"

#include "LustrelKit/bContainer.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"

#include "qlnplatform/Forms.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class TPluginList;
class TTrayIcon;

class TffMain : public TLustrelForm, public IMainForm, public ILocalization
{
    Q_OBJECT
    QLN_CLASS(TffMain, TLustrelForm)

    explicit TffMain(TComponent *AOwner);
    ~TffMain() override;

    // Components (names as on the design).
    TTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *mnuContent2 = nullptr;
    QMenu *mnuSettings = nullptr;
    QAction *mnuOnTop = nullptr;
    QAction *mnuShowLogo = nullptr;
    QAction *mnuExit = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuSettings2 = nullptr;
    QAction *mnuOnTop2 = nullptr;
    QAction *mnuShowLogo2 = nullptr;
    QAction *mnuExit2 = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuContent = nullptr;
    QAction *mnuAbout = nullptr;
    TApplicationEvents *ApplicationEvents1 = nullptr;
    TqlnPropsStore *qlnPropsStore1 = nullptr;
    TLustrelContainer *UserIDPanel = nullptr;
    TEllipsedLabel *lbUser = nullptr;
    TEllipsedLabel *lbCompany = nullptr;
    TEllipsedLabel *lbStatusLine = nullptr; // stands in for the status bar

    // Lifecycle.
    void FormCreate(TObject *Sender);
    void FormClose(TObject *Sender, TCloseAction &Action);
    void FormDestroy(TObject *Sender);
    void ApplicationEvents1Exception(TObject *Sender, const Exception &E);
    void mnuOpenClick(TObject *Sender);
    void TrayIcon1DblClick(TObject *Sender);
    void mnuExitClick(TObject *Sender);
    void mnuAboutClick(TObject *Sender);
    // Set once the login screen closed with mrOk: the program entry then runs the loop.
    bool Running() const { return m_running; }
    // The program file's date, or the client build date the server reported.
    QDateTime ProgramDate() const { return m_programDate; }
    void SetProgramDate(const QDateTime &date) { m_programDate = date; }
    bool DisableUpdates() const { return m_disableUpdates; }
    void SetDisableUpdates(bool value) { m_disableUpdates = value; }
    QString StatusText() const { return m_statusText; }
    // The exit confirmation, registered by StartWorkspace; true lets the program end.
    bool ConfirmExit();
    bool ExitConfirmationRegistered() const { return m_exitProc != 0; }

    // The plug-in catalogue (nil until the catalogue exists).
    TPluginList *Plugins() const { return m_plugins; }
    // The open screens by AppId + "\" + ScrId.
    const QMap<QString, QPointer<TLustrelForm>> &OpenScreens() const { return m_openScreens; }
    void ScreenClosed(TObject *Sender);
    void CloseAllScreens();

    // IMainForm, in slot order.
    void StartWorkspace() override;
    void OpenSession() override;
    void ShowHelp(const QString &Topic, const QString &AppId) override;
    TQLNApp *GetPluginApp(const QString &AppId) override;
    void LoadScreens() override;
    void SetStatus(const QString &Text) override;
    void SetProgress(int Done, int Total) override;
    int OpenScreen(const QString &AppId, const QString &ScrId, const QString &Caption) override;
    void CheckScreenAccess(const QString &AppId, const QString &ScrId) override;
    void BeginWait() override;
    void EndWait() override;
    void SetPassword(const QString &Password) override;
    void ReloadInterface() override;
    void LoadLogo() override;

    // ILocalization: the login module's table.
    QString GetLocString(const QString &Id) override;

protected:
    void Resize() override;

private:
    void BuildLayout();
    void BuildMenus();
    void layoutMenuBar();
    void OpenWebScreen(const QString &AppId, const QString &ScrId, const QString &Caption);
    // Plug-in work (main_plugins.cpp).
    void CreatePlugins();
    void ScanPlugins();
    void FreePlugins();
    void CheckClientUpdate();
    void CheckPluginUpdate();
    void runUpdateCheck(void (TffMain::*check)());
    void qlnPropsStore1LoadProps(TObject *Sender, TRegistry *R, const QString &Key);
    void qlnPropsStore1SaveProps(TObject *Sender, TRegistry *R, const QString &Key);

    bool m_running = false;
    bool m_disableUpdates = false;
    bool m_showLogo = false;
    bool m_logoLoaded = false;
    bool m_treeBusy = false;
    QDateTime m_programDate;
    QString m_statusText;
    TPluginList *m_plugins = nullptr;
    QMap<QString, QPointer<TLustrelForm>> m_openScreens;
    int m_exitProc = 0;
    int m_waitDepth = 0;
};

// The main window; nil before the program entry created it and after it is gone.
extern TffMain *ffMain;

namespace shell {
// What the exception handler shows: EAbort nothing, anything else its message as an error.
void showException(const Exception &E);
} // namespace shell
