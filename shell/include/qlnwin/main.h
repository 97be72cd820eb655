#pragma once

// TffMain: the main window and the one object behind IMainForm and ILocalization. Its
// creation runs the whole login phase (the login screen, modal); a successful login starts
// the workspace; closing it hides it into the notification area; Exit asks first.
//
// Where the pieces live:
// - screens tree, tray application items, opening screens and the hint window:
//   main_screens.cpp; help, logo, "Always on top", user information and the stored settings:
//   main_services.cpp; the layout: BuildLayout;
// - plug-ins: the catalogue (Plugins()), owned here and made, scanned and freed by
//   CreatePlugins, ScanPlugins and FreePlugins, GetPluginApp, and the two update checks of
//   StartWorkspace, CheckClientUpdate and CheckPluginUpdate (main_plugins.cpp).

#include "qlnlib/TrayIcon.h"
#include "qlnlib/qlnPropsStore.h"
#include "qlnlib/qlnintf.h"

#include "LustrelKit/bContainer.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/Forms.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QVariantAnimation;
class QMenu;
class QMenuBar;
class TAvatar;
class TBitmap;
class TCustomImageList;
class TCustomTreeView;
class TDottedDivider;
class THtmlViewFrm;
class TLustrelControlFrame;
class TLustrelStatusBar;
class TLustrelTreeView;
class TMainMenuShader;
class TPluginList;
class TTrayIcon;
class TTreeNode;
struct THintInfo;

// One screen of the tree and of the tray menu; the tree's node carries it as its data.
struct ScreenItem
{
    QString ScrId;
    QString AppId;
    QString Name;
    TQLNApp *App = nullptr; // the module found when the tree was built; not used to open
};

namespace shell {
// Keys of the open screens compare without regard to case.
struct ScreenKeyLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};
using OpenScreenMap = std::map<QString, QPointer<TLustrelForm>, ScreenKeyLess>;

// The main window's messages to itself: "Always on top" on and off.
constexpr unsigned WM_STAYONTOP = 1024 + 2;
constexpr unsigned WM_NOTONTOP = 1024 + 3;
} // namespace shell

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
    QMenu *PopupMenu2 = nullptr;
    TMainMenuShader *MainMenuShader1 = nullptr;
    TLustrelControlFrame *LustrelControlFrame1 = nullptr;
    TLustrelContainer *UserIDPanel = nullptr;
    TAvatar *Logo = nullptr;
    TEllipsedLabel *lbUser = nullptr;
    TEllipsedLabel *lbCompany = nullptr;
    TDottedDivider *DottedDivider1 = nullptr;
    TLustrelContainer *Spacer1 = nullptr;
    TLustrelTreeView *ScreensTree = nullptr;
    TCustomImageList *TreeImages = nullptr;
    TDottedDivider *DottedDivider2 = nullptr;
    TLustrelStatusBar *StatusBar1 = nullptr;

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
    // The open screens by AppId + "\" + ScrId, without regard to case.
    const shell::OpenScreenMap &OpenScreens() const { return m_openScreens; }
    void ScreenClosed(TObject *Sender);
    void CloseAllScreens();

    // Screens tree and tray menu (main_screens.cpp).
    void ClearScreens();
    // The part of LoadScreens after the call: builds tree and menu from the Base64 reply of
    // listScreens. What cannot be read is left out and reported once; nothing raises but the
    // loading of a plug-in package.
    void FillScreens(const QString &Encoded);
    void OpenWebScreen(const QString &AppId, const QString &ScrId, const QString &Caption);
    void ScreensTreeKeyDown(TObject *Sender, quint16 &Key, TShiftState Shift);
    void ScreensTreeMouseMove(TObject *Sender, TShiftState Shift, int X, int Y);
    void ScreensTreeMouseUp(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ScreensTreeAdvancedCustomDrawItem(TCustomTreeView *Sender, TTreeNode *Node,
                                           TCustomDrawState State, TCustomDrawStage Stage,
                                           bool &PaintImages, bool &DefaultDraw);
    void ScreensTreeExpanded(TObject *Sender, TTreeNode *Node);
    void ScreensTreeCollapsed(TObject *Sender, TTreeNode *Node);
    void ApplicationEvents1ShowHint(QString &HintStr, bool &CanShow, THintInfo &HintInfo);
    bool TreeBusy() const { return m_treeBusy; }

    // Window services (main_services.cpp).
    void RefreshUserInfo();
    void SetShowLogo(bool Value);
    bool ShowLogo() const { return m_showLogo; }
    bool LogoLoaded() const { return m_logoLoaded; }
    void mnuOnTopClick(TObject *Sender);
    void mnuShowLogoClick(TObject *Sender);
    void mnuShowLogo2Click(TObject *Sender);
    void mnuContentClick(TObject *Sender);
    void PopupMenu1Popup(TObject *Sender);
    void UserIDPanelResize(TObject *Sender);
    // Created by the first ShowHelp and kept.
    THtmlViewFrm *HelpWindow() const { return m_helpWindow; }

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
    void Dispatch(TMessage &Message) override;

private:
    void BuildLayout();
    void BuildMenus();
    void BuildTree();
    void layoutMenuBar();
    void loadTreeBitmaps();
    void setStayOnTop(bool on);
    void openScreenItem(const ScreenItem &item);
    void screenItemClick(QAction *Item);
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
    shell::OpenScreenMap m_openScreens;
    std::deque<ScreenItem> m_screenItems; // the records the tree's screen nodes carry
    std::unique_ptr<TBitmap> m_treePlus;
    std::unique_ptr<TBitmap> m_treeMinus;
    THtmlViewFrm *m_helpWindow = nullptr; // owned as a component of the window
    int m_exitProc = 0;
    int m_waitDepth = 0;
};

// The application's hint window: the standard one, 4 pixels taller, shown with no owner
// window and never taking the focus; it slides or fades in for 100 ms (as the desktop's
// tool-tip effects say) when the last hint is more than 250 ms ago and the text is short.
class TMyHintWindow : public THintWindow
{
    Q_OBJECT
    QLN_CLASS(TMyHintWindow, THintWindow)

    explicit TMyHintWindow(TComponent *AOwner);
    ~TMyHintWindow() override;

    void ActivateHint(const TRect &Rect, const QString &AHint) override;

    enum Animation { haNone, haSlide, haFade };
    // How the last hint came in, and whether it still does.
    Animation LastAnimation() const { return m_animation; }
    bool Animating() const;
    // When the last hint of any hint window came up.
    static QElapsedTimer LastHint;

private:
    Animation m_animation = haNone;
    QVariantAnimation *m_animator = nullptr;
};

// The main window; nil before the program entry created it and after it is gone.
extern TffMain *ffMain;

namespace shell {
// What the exception handler shows: EAbort nothing, anything else its message as an error.
void showException(const Exception &E);
} // namespace shell
