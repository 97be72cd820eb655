/*
 * Runs the main window from construction to teardown: it builds the menus and controls in code,
 * opens the login screen, loads the workspace and then works from the window or the tray.
 * FormCreate creates LoginApp and opens the login through OpenScreen, recording in m_running
 * whether it ended with mrOk. StartWorkspace then restores the size, runs the update checks, shows
 * the window and fills it. Open screens are shared through m_openScreens, which OpenScreen fills
 * and ScreenClosed and CloseAllScreens empty. Status text goes through SetStatus, which picks the
 * login screen, status bar or tray icon. FormDestroy takes everything down with LoginApp and the
 * plug-ins last, because screens are created from them.
 */
#include "qlnwin/main.h"

#include "qlnwin/about.h"
#include "qlnwin/login_app.h"
#include "qlnwin/login_scr.h"
#include "qlnwin/minWarning.h"
#include "qlnwin/plugins.h"

#include "form_parts.h"

#include "LustrelKit/bAvatar.h"
#include "LustrelKit/bControlFrame.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bMainMenuShader.h"
#include "LustrelKit/bStatusBar.h"

#include "qlnlib/qln_app.h"
#include "qlnlib/qln_screen.h"
#include "qlnlib/qlndlg.h"

#include "qlnplatform/Registry.h"
#include "qlnplatform/Wire.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

// Set by the constructor and cleared by the destructor, so it is null whenever no main window
// exists.
TffMain *ffMain = nullptr;

namespace shell {

// EAbort means a silent cancel, so it returns without a message; other exceptions show their text
// in an error box. The box gets 0 as owner because it must also work when there is no usable
// window.
void showException(const Exception &E)
{
    if (dynamic_cast<const EAbort *>(&E))
        return;
    qlnMessageBox(0, E.Message(), mtError, MB_OK);
}

} // namespace shell

TffMain::TffMain(TComponent *AOwner) : TLustrelForm(AOwner)
{
    // Published before anything is built, so code that runs during construction can already reach
    // the window through ffMain.
    ffMain = this;
    SetName(QStringLiteral("ffMain"));
    SetCaption(QStringLiteral("Quillon Windows Client"));
    shell::useDialogFont(this);
    SetBorderIcons(biSystemMenu);
    SetClientWidth(367);
    SetClientHeight(775);

    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->SetName(QStringLiteral("TrayIcon1"));
    TrayIcon1->SetToolTip(QStringLiteral("Quillon"));
    TrayIcon1->SetIcon(QGuiApplication::windowIcon());
    TrayIcon1->OnDblClick = [this](TObject *s) { TrayIcon1DblClick(s); };
    ApplicationEvents1 = new TApplicationEvents(this);
    ApplicationEvents1->SetName(QStringLiteral("ApplicationEvents1"));
    ApplicationEvents1->OnException = [this](TObject *s, const Exception &e) {
        ApplicationEvents1Exception(s, e);
    };
    ApplicationEvents1->OnShowHint = [this](QString &h, bool &c, THintInfo &i) {
        ApplicationEvents1ShowHint(h, c, i);
    };
    qlnPropsStore1 = new TqlnPropsStore(this);
    qlnPropsStore1->SetName(QStringLiteral("qlnPropsStore1"));
    qlnPropsStore1->OnLoadProps = [this](TObject *s, TRegistry *r, const QString &k) {
        qlnPropsStore1LoadProps(s, r, k);
    };
    qlnPropsStore1->OnSaveProps = [this](TObject *s, TRegistry *r, const QString &k) {
        qlnPropsStore1SaveProps(s, r, k);
    };
    // The tray icon has to exist by now, because BuildMenus hands it PopupMenu1 as its right-click
    // menu.
    BuildMenus();
    BuildLayout();

    // The lifecycle handlers are attached after the menus and controls are built, so FormCreate
    // can rely on them.
    OnCreate = [this](TObject *s) { FormCreate(s); };
    OnClose = [this](TObject *s, TCloseAction &a) { FormClose(s, a); };
    OnDestroy = [this](TObject *s) { FormDestroy(s); };
}

TffMain::~TffMain()
{
    // Clears the global only if it still points here, so destroying one window cannot wipe out the
    // pointer of another created later.
    if (ffMain == this)
        ffMain = nullptr;
}

void TffMain::BuildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mnuOpen = PopupMenu1->addAction(QStringLiteral("Open"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    PopupMenu1->setDefaultAction(mnuOpen);
    N1 = PopupMenu1->addSeparator();
    // The application items of the screens tree go between the two separators.
    N2 = PopupMenu1->addSeparator();
    mnuContent2 = PopupMenu1->addAction(QStringLiteral("Help"));
    mnuContent2->setObjectName(QStringLiteral("mnuContent2"));
    mnuSettings = PopupMenu1->addMenu(QStringLiteral("Settings"));
    mnuSettings->setObjectName(QStringLiteral("mnuSettings"));
    mnuOnTop = mnuSettings->addAction(QStringLiteral("Always on top"));
    mnuOnTop->setObjectName(QStringLiteral("mnuOnTop"));
    mnuOnTop->setCheckable(true);
    mnuOnTop->setChecked(true); // as designed; the menu's opening sets it right
    mnuShowLogo = mnuSettings->addAction(QStringLiteral("Show logo"));
    mnuShowLogo->setObjectName(QStringLiteral("mnuShowLogo"));
    mnuShowLogo->setCheckable(true);
    mnuExit = PopupMenu1->addAction(QStringLiteral("Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    TrayIcon1->SetRightMenu(PopupMenu1);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    mnuFile = MainMenu1->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuSettings2 = mnuFile->addMenu(QStringLiteral("Settings"));
    mnuSettings2->setObjectName(QStringLiteral("mnuSettings2"));
    mnuOnTop2 = mnuSettings2->addAction(QStringLiteral("Always on top"));
    mnuOnTop2->setObjectName(QStringLiteral("mnuOnTop2"));
    mnuOnTop2->setCheckable(true);
    mnuShowLogo2 = mnuSettings2->addAction(QStringLiteral("Show logo"));
    mnuShowLogo2->setObjectName(QStringLiteral("mnuShowLogo2"));
    mnuShowLogo2->setCheckable(true);
    mnuShowLogo2->setVisible(false);
    mnuFile->addSeparator();
    mnuExit2 = mnuFile->addAction(QStringLiteral("Exit"));
    mnuExit2->setObjectName(QStringLiteral("mnuExit2"));
    mnuHelp = MainMenu1->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuContent = mnuHelp->addAction(QStringLiteral("Content"));
    mnuContent->setObjectName(QStringLiteral("mnuContent"));
    mnuContent->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    mnuAbout = mnuHelp->addAction(QStringLiteral("About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    // Ties a menu action to a member handler and runs it inside guarded. The handler receives the
    // window as its sender, not the action, so a handler shared by two entries, such as
    // mnuOnTopClick, cannot tell from its argument which one was chosen.
    auto connect = [this](QAction *action, void (TffMain::*handler)(TObject *)) {
        QObject::connect(action, &QAction::triggered, this,
                         [this, handler] { guarded([&] { (this->*handler)(this); }); });
    };
    connect(mnuOpen, &TffMain::mnuOpenClick);
    connect(mnuExit, &TffMain::mnuExitClick);
    connect(mnuExit2, &TffMain::mnuExitClick);
    connect(mnuAbout, &TffMain::mnuAboutClick);
    connect(mnuContent, &TffMain::mnuContentClick);
    connect(mnuContent2, &TffMain::mnuContentClick);
    connect(mnuOnTop, &TffMain::mnuOnTopClick);
    connect(mnuOnTop2, &TffMain::mnuOnTopClick);
    connect(mnuShowLogo, &TffMain::mnuShowLogoClick);
    connect(mnuShowLogo2, &TffMain::mnuShowLogo2Click);
    // The handler runs each time the tray menu is about to open, so check marks are brought up to
    // date then and need not be kept in step in between.
    QObject::connect(PopupMenu1, &QMenu::aboutToShow, this,
                     [this] { guarded([&] { PopupMenu1Popup(this); }); });
    // The window's own context menu is empty.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    layoutMenuBar();
}

void TffMain::layoutMenuBar()
{
    // The menu bar sits above the client area, as a window menu does.
    const int h = MainMenu1->sizeHint().height();
    // The top margin keeps aligned controls out from under the bar. It is written only when the
    // bar's height has changed, so an ordinary resize just stretches the bar to the new width.
    if (contentsMargins().top() != h)
        setContentsMargins(0, h, 0, 0);
    MainMenu1->setGeometry(0, 0, width(), h);
}

// The stacked heights add up to the design height: 2 for the shader, 750 for the frame, 2 for the
// divider and 21 for the status bar make 775. Inside the frame, 41 + 1 + 4 gives the tree its top
// of 46. Changing one height means moving the parts below it as well.
void TffMain::BuildLayout()
{
    // Design coordinates of the 367 x 775 window; the aligned parts follow its size.
    MainMenuShader1 = shell::place<TMainMenuShader>(this, this, "MainMenuShader1", 0, 0, 367, 2);
    MainMenuShader1->SetAlign(alTop);
    LustrelControlFrame1 =
        shell::place<TLustrelControlFrame>(this, this, "LustrelControlFrame1", 0, 2, 367, 750);
    LustrelControlFrame1->SetPadding(0);
    LustrelControlFrame1->SetAlign(alClient);
    DottedDivider2 = shell::place<TDottedDivider>(this, this, "DottedDivider2", 0, 752, 367, 2);
    DottedDivider2->SetMode(dmEtched);
    DottedDivider2->SetAlign(alBottom);
    StatusBar1 = shell::place<TLustrelStatusBar>(this, this, "StatusBar1", 0, 754, 367, 21);
    StatusBar1->SetSimplePanel(true);
    StatusBar1->SetSizeGrip(false);
    StatusBar1->SetAlign(alBottom);

    TWinControl *frame = LustrelControlFrame1;
    UserIDPanel = shell::place<TLustrelContainer>(this, frame, "UserIDPanel", 0, 0, 353, 41);
    UserIDPanel->SetAlign(alTop);
    UserIDPanel->SetTransparent(false);
    UserIDPanel->SetParentColor(false);
    UserIDPanel->SetColor(clWhite);
    UserIDPanel->OnResize = [this](TObject *s) { UserIDPanelResize(s); };
    DottedDivider1 = shell::place<TDottedDivider>(this, frame, "DottedDivider1", 0, 41, 353, 1);
    DottedDivider1->SetAlign(alTop);
    Spacer1 = shell::place<TLustrelContainer>(this, frame, "Spacer1", 0, 42, 353, 4);
    Spacer1->SetAlign(alTop);
    Spacer1->SetTransparent(false);
    Spacer1->SetParentColor(false);
    Spacer1->SetColor(clWhite);

    Logo = shell::place<TAvatar>(this, UserIDPanel, "Logo", 0, 0, 40, 40);
    // The design's picture is the kit's default avatar; without a picture the box is white.
    Logo->SetShowDefault(false);
    Logo->Picture()->SetGraphic(Logo->DefaultImage());
    // Sized once their fonts are set: an auto-sized label keeps the height of its old font.
    lbUser = shell::place<TEllipsedLabel>(this, UserIDPanel, "lbUser", 40, 2, 306, 20);
    lbUser->SetAutoSize(false);
    lbUser->Font()->SetName(QStringLiteral("Arial"));
    lbUser->Font()->SetHeight(-16);
    lbUser->Font()->SetStyle(TFontStyles(fsBold));
    lbUser->Font()->SetColor(TColor(0xB36200)); // red 0, green 98, blue 179
    lbCompany = shell::place<TEllipsedLabel>(this, UserIDPanel, "lbCompany", 40, 20, 306, 16);
    lbCompany->SetAutoSize(false);
    lbCompany->Font()->SetName(QStringLiteral("Arial"));
    lbCompany->Font()->SetHeight(-12);
    lbCompany->Font()->SetStyle(TFontStyles(fsBold));
    lbCompany->Font()->SetColor(TColor(0xA7A7A7));
    lbCompany->SetVisible(false);
    lbUser->SetBounds(40, 2, 306, 20);
    lbCompany->SetBounds(40, 20, 306, 16);

    // BuildTree must leave ScreensTree set, since the next lines put it into the frame. It takes
    // alClient and so fills what the alTop parts above it leave free.
    BuildTree();
    ScreensTree->SetParent(frame);
    ScreensTree->SetBounds(0, 46, 353, 690);
    ScreensTree->SetAlign(alClient);
    // Called directly so that the panel's resize handler has run at least once with the logo and
    // both labels in place.
    UserIDPanelResize(UserIDPanel);
}

void TffMain::Resize()
{
    TLustrelForm::Resize();
    // The constructor sets the client size before BuildMenus creates the bar, so a resize can
    // arrive while there is nothing to lay out.
    if (MainMenu1)
        layoutMenuBar();
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void TffMain::FormCreate(TObject *)
{
    // The date starts as the executable's modification time. The update check can replace it
    // through SetProgramDate, and the About box shows whichever value is current.
    m_programDate = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    m_treeBusy = false;
    // The tree's expand and collapse pictures are loaded with the tree (BuildTree).
    m_running = false;
    // The key has to be in place before StartWorkspace calls DoLoad on this store.
    qlnPropsStore1->SetRegistryKey(QString::fromUtf16(shell::kClientKey));
    m_disableUpdates = false;
    m_showLogo = false;
    try {
        CurrentLang = QStringLiteral("eng");
        MainForm = this;
        Application->SetTitle(Caption());
        Screen->SetCursors(crHandPoint, QCursor(Qt::PointingHandCursor));
        CreatePlugins();
        m_openScreens.clear();
        // OpenScreen resolves an empty AppId to LoginApp, so the object must be built, localized
        // and given its hosts before the login is opened below.
        LoginApp = new TLoginApp(this);
        LoginApp->AfterConstruction();
        LoginApp->Localize();
        MainLocalization = LoginApp;
        LoginApp->LoadHosts();
        // Only a modal screen can return something other than 0 from OpenScreen, so m_running
        // becomes true only after a modal login that ended with mrOk.
        if (OpenScreen(QString(), QStringLiteral("0"),
                       QStringLiteral("Login Quillon Windows Client")) == mrOk)
            m_running = true;
    } catch (...) {
        m_running = false;
        throw;
    }
}

// Brings up the window after login. The order matters: size first, then the update checks, each of
// which may end the program, and only then the visible window and its contents. Exceptions do not
// leave this method: an EAbort ends the program silently, the other two handled kinds after a
// message.
void TffMain::StartWorkspace()
{
    try {
        // Asking for zero yields the smallest size the window accepts, which then serves as a
        // marker. If both dimensions are unchanged after DoLoad, no size was stored and 180 x 500
        // is used. If the smallest is 120 x 40, a loaded 300 x 40 is kept, because one dimension
        // differs.
        SetClientWidth(0);
        SetClientHeight(0);
        const int smallestWidth = ClientWidth();
        const int smallestHeight = ClientHeight();
        qlnPropsStore1->DoLoad();
        // The stored client size comes back exactly: no correction for a window frame.
        if (ClientWidth() == smallestWidth && ClientHeight() == smallestHeight) {
            SetClientWidth(180);
            SetClientHeight(500);
        }
        runUpdateCheck(&TffMain::CheckClientUpdate);
        if (Application->Terminated())
            return;
        runUpdateCheck(&TffMain::CheckPluginUpdate);
        if (Application->Terminated())
            return;
        lbUser->SetCaption(UserName);
        // Shown before the loading steps, so that their status messages reach the status bar;
        // SetStatus uses it only while the window is showing.
        Show();
        Repaint();
        ReloadInterface();
        LoadLogo();
        ScanPlugins();
        LoadScreens();
        if (!m_exitProc)
            m_exitProc = Application->AddTerminateProc([this] { return ConfirmExit(); });
    } catch (const EAbort &) {
        // EAbort is itself an Exception, so this handler must stay ahead of the next one or a
        // silent cancel would produce a message box.
        Application->Terminate();
    } catch (const Exception &e) {
        qlnMessageBox(quintptr(winId()), e.Message(), mtError, MB_OK);
        Application->Terminate();
    } catch (const std::exception &e) {
        qlnMessageBox(quintptr(winId()), QString::fromLocal8Bit(e.what()), mtError, MB_OK);
        Application->Terminate();
    }
}

// Runs one of the two checks and enables the window again afterwards, whether the check returns or
// throws. The checks' beforeUpdate hook disables the window, so without this a failed update would
// leave it dead to input. Nothing runs once the application is terminating.
void TffMain::runUpdateCheck(void (TffMain::*check)())
{
    if (Application->Terminated())
        return;
    try {
        (this->*check)();
    } catch (...) {
        SetEnabled(true);
        throw;
    }
    SetEnabled(true);
}

void TffMain::FormClose(TObject *, TCloseAction &Action)
{
    // Closing never destroys the window: caNone cancels the close, and the window is hidden or
    // minimized instead. The program ends through Terminate, as in mnuExitClick.
    Action = caNone;
    if (!TTrayIcon::Available()) {
        // Nowhere to hide into: the window stays reachable from the task bar.
        SetWindowState(wsMinimized);
        return;
    }
    Hide();
    ShowMinimizeNotice();
}

void TffMain::mnuOpenClick(TObject *)
{
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    Show();
}

void TffMain::TrayIcon1DblClick(TObject *)
{
    if (WindowState() == wsMinimized)
        SetWindowState(wsNormal);
    // To the front without staying on top (unless "Always on top" is on).
    if (Showing())
        Repaint();
    Show();
    // Show alone does not bring a window that is already visible but covered to the front, so it
    // is raised and activated as well.
    raise();
    activateWindow();
}

void TffMain::mnuExitClick(TObject *)
{
    Application->Terminate();
}

void TffMain::mnuAboutClick(TObject *)
{
    TffAboutBox about(this);
    about.ProgramDate = m_programDate;
    about.ShowModal();
}

// Registered as a terminate procedure by StartWorkspace; only a Yes lets the exit go ahead. The
// question has no owner window, since the main window may be hidden in the tray. Its text comes
// from LoginApp, which must therefore outlive the registration.
bool TffMain::ConfirmExit()
{
    return qlnMessageBox(0, GetLocString(QStringLiteral("502")), mtConfirmation, MB_YESNO) == IDYES;
}

void TffMain::FormDestroy(TObject *)
{
    // Removed first, because the procedure captures this window and reads its text from LoginApp,
    // both of which are about to go.
    if (m_exitProc) {
        Application->RemoveTerminateProc(m_exitProc);
        m_exitProc = 0;
    }
    // Screens must be gone before LoginApp is deleted and FreePlugins unloads the packages, as
    // they were created from those applications.
    CloseAllScreens();
    ClearScreens();
    // Dropped before the delete so that MainLocalization never points at a destroyed object.
    if (MainLocalization == LoginApp)
        MainLocalization = nullptr;
    delete LoginApp;
    LoginApp = nullptr;
    FreePlugins();
    // The handler captures this window, so it is detached before the window goes.
    ApplicationEvents1->OnException = nullptr;
    MainForm = nullptr;
    MainLocalization = nullptr;
}

void TffMain::ApplicationEvents1Exception(TObject *, const Exception &E)
{
    // The failed operation may have left the hourglass on, so the cursor is reset before the
    // message box waits for the user.
    EndWait();
    shell::showException(E);
}

// ---------------------------------------------------------------------------------------
// Screens

void TffMain::ScreenClosed(TObject *Sender)
{
    auto *form = dynamic_cast<TLustrelForm *>(Sender);
    // SetStatus and SetProgress test LoginScreen, so it must be cleared here or they would go on
    // using a destroyed screen.
    if (form && QString::fromLatin1(form->ClassName()) == QLatin1String("TLoginScreen"))
        LoginScreen = nullptr;
    // Drops the closing form's entry along with entries whose form has already been destroyed,
    // which the guarded pointer reports as null. Erasing returns the next position, so the loop
    // stays valid.
    for (auto it = m_openScreens.begin(); it != m_openScreens.end();) {
        if (!it->second || it->second == form)
            it = m_openScreens.erase(it);
        else
            ++it;
    }
}

// Starts again from the first entry on each pass, because closing a form can run ScreenClosed and
// change the map underneath. That is also why the key is copied and erased by value: erasing a key
// that has already gone does nothing.
void TffMain::CloseAllScreens()
{
    while (!m_openScreens.empty()) {
        const QString key = m_openScreens.begin()->first;
        QPointer<TLustrelForm> form = m_openScreens.begin()->second;
        // Close may destroy the form, which turns the guarded pointer null; Free is needed only if
        // the form survived.
        if (form)
            form->Close();
        if (form)
            form->Free();
        m_openScreens.erase(key); // when it did not remove itself
    }
}

// Opens the screen or brings the existing one forward. It returns the modal result for a modal
// screen and 0 in the other cases, including a screen handed to OpenWebScreen because no
// application or native screen was found. Failures while setting up the screen are passed on after
// it has been freed.
int TffMain::OpenScreen(const QString &AppId, const QString &ScrId, const QString &Caption)
{
    // Application and screen ids together identify an open screen. The login, with its empty AppId
    // and screen 0, gets a backslash followed by 0.
    const QString key = AppId + QLatin1Char('\\') + ScrId;
    const auto found = m_openScreens.find(key);
    if (found != m_openScreens.end() && found->second) {
        // Back to the front as it was: a minimised window is restored, a maximised one
        // stays maximised.
        TLustrelForm *open = found->second;
        if (open->Showing())
            open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->Show();
        return 0;
    }
    TQLNApp *app = AppId.isEmpty() ? static_cast<TQLNApp *>(LoginApp) : GetPluginApp(AppId);
    TQLNScreen *screen = app ? CreateScreen(this, app, ScrId) : nullptr;
    if (!screen) {
        OpenWebScreen(AppId, ScrId, Caption);
        return 0;
    }
    // The screen can destroy itself while it is open, so the code below asks this guarded pointer
    // before freeing it.
    QPointer<TQLNScreen> alive(screen);
    try {
        const QRect desk = QGuiApplication::primaryScreen()->geometry();
        const int W = desk.width();
        const int H = desk.height();
        const bool login = QString::fromLatin1(screen->ClassName()) == QLatin1String("TLoginScreen");
        if (login) {
            screen->SetCaption(Caption);
        } else {
            // Five eighths of the desktop, centred. On 1920 x 1080 that is 1200 x 675, placed at
            // left 960 - 600 = 360 and top 540 - 337 = 203. The integer division comes first, so
            // sizes not divisible by 8 lose a few pixels.
            screen->SetClientWidth((W / 8) * 5);
            screen->SetClientHeight((H / 8) * 5);
            screen->SetCaption(QStringLiteral("%1 - Quillon Windows Client").arg(Caption));
        }
        screen->SetLeft(W / 2 - screen->ClientWidth() / 2);
        screen->SetTop(H / 2 - screen->ClientHeight() / 2);
        screen->SetKeyPreview(true);
        // Owned by the screen, so the store lives exactly as long as the screen whose settings it
        // handles.
        auto *store = new TqlnPropsStore(screen);
        m_openScreens[key] = screen;
        // Unlike the main window, a closed screen is freed. Its destruction then calls
        // ScreenClosed, which removes the map entry.
        screen->OnClose = [](TObject *, TCloseAction &a) { a = caFree; };
        screen->OnDestroy = [this](TObject *s) { ScreenClosed(s); };
        store->SetRegistryKey(app->GetRegistryPath() + ScrId + QLatin1Char('\\'));
        if (screen->OnLoadSettings)
            store->OnLoadProps = screen->OnLoadSettings;
        if (screen->OnSaveSettings)
            store->OnSaveProps = screen->OnSaveSettings;
        if (screen->isFixedSize() || screen->isModal())
            screen->SetPosition(poScreenCenter);
        if (screen->isFixedSize()) {
            if (!login)
                screen->SetAutoSize(true);
            // A modal screen gets no minimize button; a fixed-size screen that is not modal keeps
            // one.
            screen->SetBorderIcons(screen->isModal() ? TBorderIcons(biSystemMenu)
                                                     : TBorderIcons(biSystemMenu | biMinimize));
            screen->SetBorderStyle(bsSingle);
        } else {
            screen->SetAutoSize(false);
        }
        screen->InsertToParent(nullptr);
        if (screen->isModal()) {
            // ShowModal returns when the screen is closed, and closing may already have freed it
            // through caFree, so it is freed here only if it is still alive.
            const int result = screen->ShowModal();
            if (alive)
                screen->Free();
            return result;
        }
        screen->Show();
        return 0;
    } catch (...) {
        if (alive)
            screen->Free();
        // Freeing may already have removed the entry through ScreenClosed; erasing again is
        // harmless and covers a screen that had gone before this point.
        m_openScreens.erase(key);
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// Services

void TffMain::SetStatus(const QString &Text)
{
    // Remembered whichever target is used, because SetProgress builds its text from it.
    m_statusText = Text;
    if (LoginScreen) {
        LoginScreen->ShowStatus(Text);
    } else if (Showing()) {
        StatusBar1->SetSimpleText(Text);
        // Painted at once, since the caller may carry on working without returning to the event
        // loop.
        StatusBar1->Repaint();
    } else if (TrayIcon1->Active() && !Text.isEmpty() &&
               Text != GetLocString(QStringLiteral("303"))) {
        // With the window hidden, the text becomes the tray tip. An empty text, or the one stored
        // under 303, falls through to the caption instead.
        TrayIcon1->SetToolTip(Text);
    } else {
        TrayIcon1->SetToolTip(Caption());
    }
}

// Appends the percentage to the current status: with the text Loading, 3 of 4 shows Loading[75].
// When Done reaches Total the plain text returns. While the login screen is up, intermediate steps
// show nothing.
void TffMain::SetProgress(int Done, int Total)
{
    // Multiplied as 64-bit, since 30,000,000 * 100 would overflow an int. A Total of zero skips
    // the division.
    const int percent = Total == 0 ? Done : int(qint64(Done) * 100 / Total);
    if (Done == Total) {
        const QString keep = m_statusText;
        SetStatus(keep);
    } else if (!LoginScreen) {
        const QString keep = m_statusText;
        SetStatus(keep + QLatin1Char('[') + QString::number(percent) + QLatin1Char(']'));
        // SetStatus has stored the text with its suffix, so the plain text is put back; otherwise
        // the next step would show Loading[75][76].
        m_statusText = keep;
    }
}

void TffMain::BeginWait()
{
    Screen->SetCursor(crHourGlass);
}

void TffMain::EndWait()
{
    Screen->SetCursor(crDefault);
}

void TffMain::SetPassword(const QString &Password)
{
    CurrentPass = Base64Encode(MD5Hex(ToWire(Password)));
}

QString TffMain::GetLocString(const QString &Id)
{
    // Before FormCreate creates LoginApp and after FormDestroy deletes it, the result is an empty
    // string.
    return LoginApp ? LoginApp->GetLocString(Id) : QString();
}

// Applies the current language to the applications, menus and captions. LoginApp must exist, and
// it is localized before the first menu text is read from it.
void TffMain::ReloadInterface()
{
    runUpdateCheck(&TffMain::CheckPluginUpdate);
    SetStatus(QStringLiteral("Loading interface..."));
    LoginApp->Localize();
    // Copes with a catalogue that has not been created and with entries that have no application.
    for (int i = 0; m_plugins && i < m_plugins->Count(); ++i)
        if (TQLNApp *app = m_plugins->Items(i)->App)
            app->Localize();
    auto text = [this](const char *id) { return GetLocString(QString::fromLatin1(id)); };
    mnuOpen->setText(text("500"));
    mnuExit->setText(text("501"));
    mnuExit2->setText(text("501"));
    mnuSettings->setTitle(text("503"));
    mnuSettings2->setTitle(text("503"));
    mnuOnTop->setText(text("504"));
    mnuOnTop2->setText(text("504"));
    mnuFile->setTitle(text("505"));
    mnuContent->setText(text("506"));
    mnuAbout->setText(text("507"));
    mnuHelp->setTitle(text("202"));
    mnuContent2->setText(text("202"));
    mnuShowLogo->setText(text("526"));
    mnuShowLogo2->setText(text("526"));
    lbUser->SetCaption(UserName);
    lbCompany->SetCaption(UserCompany);
    // The three captions are chained, so their order counts: the title is built from the company,
    // the window caption copies the title, and the tray tip copies the caption. A company named
    // Demo gives Demo - Quillon Windows Client in all three.
    Application->SetTitle(QStringLiteral("%1 - Quillon Windows Client").arg(UserCompany));
    SetCaption(Application->Title());
    TrayIcon1->SetToolTip(Caption());
}
