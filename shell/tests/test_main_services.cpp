// The main window's services: opening screens, status and progress, "Always on top", the
// stored settings, the logo, the password form, the hint window, and the calls to the login
// service against the reference server (also while it is away).
#include "main_fixture.h"

#include "ReferenceServer.h"
#include "../../platform/tests/net_test_server.h"

#include "qlnwin/login_scr.h"

#include "qlnlib/qln_screen.h"

#include "LustrelKit/bAvatar.h"
#include "LustrelKit/bStatusBar.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/Wire.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>

using namespace shelltest;
using qln::testing::ReferenceServer;

namespace {

// A screen that leaves the modal setting alone, so OpenScreen shows it and returns at once. Its
// only use is to be created by class name.
class TShellTestScreen : public TQLNScreen
{
    QLN_CLASS(TShellTestScreen, TQLNScreen)

    explicit TShellTestScreen(TComponent *AOwner) : TQLNScreen(AOwner) {}
};

// Sets the modal flag in its constructor, so it is known before the screen is shown.
class TShellModalScreen : public TQLNScreen
{
    QLN_CLASS(TShellModalScreen, TQLNScreen)

    explicit TShellModalScreen(TComponent *AOwner) : TQLNScreen(AOwner) { SetisModal(true); }
};

// The object's constructor runs during static initialisation, before the tests start. The tests
// give RegisterScreen the class only as a string, so both classes must be registered by then.
struct Registered
{
    Registered()
    {
        RegisterClass<TShellTestScreen>();
        RegisterClass<TShellModalScreen>();
    }
} registered;

const QString kClient = QString::fromUtf16(shell::kClientKey);

// Reads a stored value of the client key directly from the registry. A missing key or value gives
// -1, so a test expecting 0 also proves that the value was written; exists tells the two cases
// apart.
int readInteger(const QString &name, bool *exists = nullptr)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    int value = -1;
    const bool open = reg.OpenKeyReadOnly(kClient) && reg.ValueExists(name);
    if (open)
        value = reg.ReadInteger(name);
    if (exists)
        *exists = open;
    return value;
}

// A front of the reference server that can be switched off, as a server that stops.
class Front
{
public:
    explicit Front(int target) : m_target(target), m_server([this](const nettest::Request &r) { return answer(r); })
    {
    }
    // Only the answers stop. The port stays open, so a client can still connect and then gets
    // nothing back.
    void setDown(bool down) { m_down = down; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/qln/").arg(m_server.port()); }

private:
    // Passes one request on to the real server over a new socket and returns its answer. The waits
    // block, so no event loop is needed here. If the server cannot be reached within five seconds
    // the client gets a 502.
    nettest::Reply answer(const nettest::Request &r)
    {
        nettest::Reply reply;
        reply.close = true;
        if (m_down)
            return reply; // the connection closes without an answer
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_target));
        if (!s.waitForConnected(5000))
            return nettest::status(502, "Bad Gateway");
        // Asking in HTTP/1.0 and with "Connection: close" makes the server end the connection
        // after its answer, which is how the loop below knows that the answer is complete. The
        // client's own Connection header is left out so that it cannot contradict this.
        QByteArray head = r.method + ' ' + r.target + " HTTP/1.0\r\n";
        for (const auto &h : r.headers)
            if (h.first.compare("Connection", Qt::CaseInsensitive) != 0)
                head += h.first + ": " + h.second + "\r\n";
        s.write(head + "Connection: close\r\n\r\n" + r.body);
        QByteArray raw;
        // Ends when the server closes the connection or sends nothing for ten seconds. Data that
        // came in together with the close is still in the socket's buffer, and the readAll after
        // the loop collects it.
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000))
            raw += s.readAll();
        reply.raw = raw + s.readAll();
        return reply;
    }

    // The order matters: m_server is built last and destroyed first, so its handler, which uses
    // m_target and m_down, cannot run without them.
    int m_target;
    // Atomic, so that the test can switch it while the handler reads it on another thread.
    std::atomic<bool> m_down{false};
    nettest::Server m_server;
};

// The login module pointed at a server as a login as demo/demo leaves it.
void loggedInAsDemo(const QString &base)
{
    // MainForm and LoginApp are used below, so a MainWindowFixture must exist before this is
    // called. InitSoapClient comes last, when path, key, user and password are in place.
    QLN_Path = base;
    ServiceParams = QStringLiteral("DB_KEY=demo");
    CurrentDB = QStringLiteral("demo");
    _CurrentUser = QStringLiteral("DEMO");
    // The user name is kept twice: plain in _CurrentUser and Base64 encoded here.
    CurrentUser = Base64Encode(_CurrentUser);
    MainForm->SetPassword(QStringLiteral("demo"));
    LoginApp->InitSoapClient();
}

// What the logo left in the temporary folder (the test's own settings folder aside).
QStringList leftInTemp(const QString &dir)
{
    // Hidden entries are included so that a temporary file whose name starts with a dot is noticed
    // too.
    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeIf([](const QString &n) { return n.startsWith(QLatin1String("qln-shell-test-")); });
    return left;
}

// Counts the logged requests whose script is getfile.php. The log covers everything since it was
// last cleared, so clear it before the step to be measured.
int logoFetches(const ReferenceServer &server)
{
    int n = 0;
    for (const QJsonObject &r : server.requestLog())
        n += r.value(QStringLiteral("script")).toString().contains(QStringLiteral("getfile.php"));
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Opening screens

TEST(OpenScreen, SecondOpenBringsTheFirstBackAndKeysIgnoreCase)
{
    MainWindowFixture<> f;
    // Ties the key "T1" to a class name; OpenScreen is then given only the key.
    LoginApp->RegisterScreen("T1", "TShellTestScreen", true);
    ASSERT_EQ(f.main->OpenScreen("", "T1", "Customers"), 0);
    ASSERT_EQ(f.main->OpenScreens().size(), 1u);
    // A QPointer turns null when the window is destroyed, which is how the end of the test sees
    // that the closed screen was really freed.
    QPointer<TLustrelForm> first = f.main->OpenScreens().begin()->second;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Caption(), "Customers - Quillon Windows Client");
    // 5/8 of the primary screen, centred on it.
    const QRect desk = QGuiApplication::primaryScreen()->geometry();
    // The division comes first and drops the remainder: a desk 1366 wide gives 170 * 5 = 850, not
    // 853. Left is then 683 - 425 = 258.
    EXPECT_EQ(first->ClientWidth(), (desk.width() / 8) * 5);
    EXPECT_EQ(first->ClientHeight(), (desk.height() / 8) * 5);
    EXPECT_EQ(first->Left(), desk.width() / 2 - first->ClientWidth() / 2);
    EXPECT_EQ(first->Top(), desk.height() / 2 - first->ClientHeight() / 2);
    EXPECT_TRUE(first->KeyPreview());

    // Minimised, the next open restores it; maximised, it stays so. Another spelling of the
    // key is the same screen.
    first->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(f.main->OpenScreen("", "t1", "Other caption"), 0);
    EXPECT_EQ(f.main->OpenScreens().size(), 1u);
    EXPECT_FALSE(first->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(first->isVisible());
    first->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(f.main->OpenScreen("", "T1", "Customers"), 0);
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(first->Caption(), "Customers - Quillon Windows Client");

    // Closed, it frees itself and leaves the list; the next open makes a new one.
    first->Close();
    // Qt holds deferred deletes back while no event loop is running, so the wait has to deliver
    // them itself or the pointer would not become null.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !first;
    }));
    EXPECT_TRUE(f.main->OpenScreens().empty());
    EXPECT_EQ(f.main->OpenScreen("", "T1", "Customers"), 0);
    EXPECT_EQ(f.main->OpenScreens().size(), 1u);
}

TEST(OpenScreen, ModalScreenGivesItsResultAndIsFreed)
{
    MainWindowFixture<> f;
    LoginApp->RegisterScreen("M", "TShellModalScreen", true);
    // Must be in place before OpenScreen, which does not return until the modal form has a result.
    // The driver sets mrYes from within, and OpenScreen hands that value back.
    ModalDriver driver([](TCustomForm *form, int) { form->SetModalResult(mrYes); });
    EXPECT_EQ(f.main->OpenScreen("", "M", "Question"), int(mrYes));
    EXPECT_EQ(driver.seen, QStringList({"TShellModalScreen"}));
    EXPECT_TRUE(f.main->OpenScreens().empty());
}

// ---------------------------------------------------------------------------------------
// Status and progress

TEST(MainStatus, StatusBarLoginScreenAndTrayTooltip)
{
    MainWindowFixture<> f;
    f.main->SetStatus("Working");
    EXPECT_EQ(f.main->StatusBar1->SimpleText(), "Working");
    struct Step
    {
        int done, total;
        const char *shown;
    };
    // Three of ten gives 30 and one of three gives 33. With a total of 0 there is no percentage,
    // so the bare count 3 is shown. No suffix appears when both are 0 or when the work is done.
    for (const Step &s : {Step{3, 10, "Working[30]"}, Step{1, 3, "Working[33]"}, Step{3, 0, "Working[3]"},
                          Step{0, 0, "Working"}, Step{10, 10, "Working"}}) {
        f.main->SetProgress(s.done, s.total);
        EXPECT_EQ(f.main->StatusBar1->SimpleText(), s.shown) << s.done << "/" << s.total;
        // The text without its suffix is kept apart; otherwise the next progress step would add
        // its number to the one before.
        EXPECT_EQ(f.main->StatusText(), "Working");
    }

    // While the login screen exists the texts go there, without percentages.
    auto *login = new TLoginScreen(nullptr);
    login->SetApp(LoginApp);
    // The global LoginScreen decides where the texts go. The asserts before and after check that
    // it is set while the screen lives and cleared when it is deleted.
    login->InsertToParent(nullptr);
    ASSERT_EQ(LoginScreen, login);
    f.main->SetStatus("Checking the connection");
    f.main->SetProgress(3, 10);
    EXPECT_EQ(login->lbStatus->Caption(), "Checking the connection");
    // The bar still has the text from before the login screen, so the new one went to one place
    // only.
    EXPECT_EQ(f.main->StatusBar1->SimpleText(), "Working");
    delete login;
    ASSERT_EQ(LoginScreen, nullptr);

    // Hidden in the notification area: the tooltip, back to the caption for the idle text.
    f.main->TrayIcon1->SetActive(true);
    f.main->SetCaption("Kestrune - Quillon Windows Client");
    // The tooltip is checked with the icon active and the window hidden.
    f.main->Hide();
    f.main->SetStatus("Downloading");
    EXPECT_EQ(f.main->TrayIcon1->ToolTip(), "Downloading");
    f.main->SetStatus("Ready");
    EXPECT_EQ(f.main->TrayIcon1->ToolTip(), "Kestrune - Quillon Windows Client");
    // Another text comes first, so that the caption seen afterwards must come from the empty
    // status and not from the "Ready" before it.
    f.main->SetStatus("Downloading");
    f.main->SetStatus("");
    EXPECT_EQ(f.main->TrayIcon1->ToolTip(), "Kestrune - Quillon Windows Client");
    f.main->TrayIcon1->SetActive(false);
}

// ---------------------------------------------------------------------------------------
// "Always on top" and the stored settings

TEST(AlwaysOnTop, TwoClicksChangeTheWindowOnceAndAreStored)
{
    MainWindowFixture<> f;
    f.main->qlnPropsStore1->DoLoad();
    int hides = 0;
    // Changing the stay-on-top flag makes Qt hide the window before it is shown again, so the
    // number of hides tells how often the flag was really changed.
    f.main->OnHide = [&](TObject *) { ++hides; };
    // Both clicks come before any event is processed. The second must not undo the first: after
    // processEvents the window is on top and was hidden once.
    f.main->mnuOnTopClick(f.main);
    f.main->mnuOnTopClick(f.main);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.main->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(f.main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(f.main->isVisible());
    EXPECT_TRUE(f.main->mnuOnTop2->isChecked());
    // The style is stored as a number: 3 for fsStayOnTop here, and 0 for fsNormal after the third
    // click.
    EXPECT_EQ(readInteger("FormStyle"), 3);
    // The check mark is made wrong on purpose; opening the popup menu has to set it again from the
    // window's real style.
    f.main->mnuOnTop->setChecked(false);
    f.main->PopupMenu1Popup(f.main);
    EXPECT_TRUE(f.main->mnuOnTop->isChecked());

    f.main->mnuOnTopClick(f.main);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.main->FormStyle(), fsNormal);
    EXPECT_FALSE(f.main->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(hides, 2);
    EXPECT_FALSE(f.main->mnuOnTop2->isChecked());
    EXPECT_EQ(readInteger("FormStyle"), 0);
    f.main->PopupMenu1Popup(f.main);
    EXPECT_FALSE(f.main->mnuOnTop->isChecked());
    // ShowLogo is stored as well, although only the style was changed; a missing value would read
    // as -1.
    EXPECT_EQ(readInteger("ShowLogo"), 0);
}

TEST(StoredSettings, FormStyleDisableUpdatesAndShowLogoAreRead)
{
    struct Case
    {
        int formStyle, disableUpdates;
        bool onTop, disabled;
    };
    // Only a FormStyle of 3 puts the window on top; 1 and 2 count as normal. In the same way only
    // a DisableUpdates of 1 turns updates off, and 2 does not.
    for (const Case &c : {Case{3, 1, true, true}, Case{1, 2, false, false}, Case{2, 0, false, false},
                          Case{0, 1, false, true}}) {
        SCOPED_TRACE(c.formStyle);
        MainWindowFixture<> f(false);
        // The values have to be in the registry before DoLoad reads them. The logo is stored as
        // off, so no case tries to fetch one.
        writeInteger(HKEY_CURRENT_USER, kClient, "FormStyle", c.formStyle);
        writeInteger(HKEY_CURRENT_USER, kClient, "DisableUpdates", c.disableUpdates);
        writeInteger(HKEY_CURRENT_USER, kClient, "ShowLogo", 0);
        // Start from the other state, so that the stored value has to change it.
        f.main->SetFormStyle(c.onTop ? fsNormal : fsStayOnTop);
        f.main->qlnPropsStore1->DoLoad();
        f.main->Show();
        // The style may only be applied once events run, so they are processed before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.main->FormStyle(), c.onTop ? fsStayOnTop : fsNormal);
        EXPECT_EQ(f.main->DisableUpdates(), c.disabled);
        EXPECT_FALSE(f.main->ShowLogo());
        EXPECT_FALSE(f.main->Logo->Visible());
    }
}

// ---------------------------------------------------------------------------------------
// Logo

TEST(Logo, OffRemovesTheDefaultPictureAndFetchesNothing)
{
    MainWindowFixture<> f;
    // Shows that there is a picture to remove; without this the check for an empty one could pass
    // with nothing done.
    ASSERT_TRUE(f.main->Logo->Picture()->Graphic() && !f.main->Logo->Picture()->Graphic()->Empty());
    QLN_Path = QStringLiteral("http://127.0.0.1:9/qln/"); // nobody answers there
    // With a path set, a missing logo name cannot be the reason that nothing is fetched. An
    // attempt would fail at the address above and not end in a quiet "Ready".
    LogoPath = QStringLiteral("logos/kestrune.gif");
    EXPECT_NO_THROW(f.main->LoadLogo());
    EXPECT_TRUE(!f.main->Logo->Picture()->Graphic() || f.main->Logo->Picture()->Graphic()->Empty());
    EXPECT_FALSE(f.main->LogoLoaded());
    EXPECT_EQ(f.main->StatusBar1->SimpleText(), "Ready");
}

TEST(Logo, FetchedOnceIntoAPrivateFileThatGoesAndAFileThatIsNoPictureLeavesTheDefault)
{
    ReferenceServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    QTemporaryDir tmp;
    // Temporary files go to a folder of this test's own, so anything found there came from this
    // test. The inner block ends the fixture before the old value is put back.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    {
        MainWindowFixture<> f;
        loggedInAsDemo(server.baseUrl());
        LogoPath = QStringLiteral("logos/kestrune.gif");
        // The later count of one fetch must not include requests made before this point.
        server.clearRequestLog();
        // Switching the logo on also loads it; LoadLogo is not called here.
        f.main->SetShowLogo(true);
        EXPECT_TRUE(f.main->LogoLoaded());
        EXPECT_TRUE(f.main->Logo->Visible());
        EXPECT_TRUE(f.main->mnuShowLogo->isChecked() && f.main->mnuShowLogo2->isChecked());
        const TGraphic *g = f.main->Logo->Picture()->Graphic();
        ASSERT_TRUE(g && !g->Empty());
        // The file as the server has it. Comparing widths shows that the fetched logo, not the
        // designed picture, is on display.
        QImage reference(server.filesDir() + "/logos/kestrune.gif");
        EXPECT_EQ(g->Width(), reference.width());
        EXPECT_EQ(f.main->StatusBar1->SimpleText(), "Ready");
        EXPECT_EQ(leftInTemp(tmp.path()), QStringList());
        // Hidden and shown again: no second fetch.
        f.main->mnuShowLogoClick(f.main);
        EXPECT_FALSE(f.main->Logo->Visible());
        f.main->mnuShowLogoClick(f.main);
        // Still the one fetch of SetShowLogo: hiding keeps the loaded picture, and showing it
        // again uses that.
        EXPECT_EQ(logoFetches(server), 1);

        // The stored choice.
        f.main->qlnPropsStore1->DoLoad();
        f.main->qlnPropsStore1->DoSave();
        EXPECT_EQ(readInteger("ShowLogo"), 1);

        // A logo that is no picture: the designed picture stays, the status says so.
        QFile bad(server.filesDir() + "/logos/bad.gif");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("<html>not found</html>");
        bad.close();
        LogoPath = QStringLiteral("logos/bad.gif");
        EXPECT_NO_THROW(f.main->LoadLogo());
        g = f.main->Logo->Picture()->Graphic();
        ASSERT_TRUE(g && !g->Empty());
        // The width of the designed picture, so the good logo loaded before does not stay on
        // display in place of the bad one.
        EXPECT_EQ(g->Width(), f.main->Logo->DefaultImage()->Width());
        EXPECT_TRUE(f.main->StatusBar1->SimpleText().contains("not a picture"))
            << qPrintable(f.main->StatusBar1->SimpleText());
        EXPECT_EQ(leftInTemp(tmp.path()), QStringList());
    }
    qputenv("TMPDIR", oldTmp);
}

// ---------------------------------------------------------------------------------------
// Password form

TEST(MainPassword, AlwaysFortyFourCharactersOfUpperCaseHexDigest)
{
    MainWindowFixture<> f;
    // No password, plain ASCII, Cyrillic and a very long one: the length of the stored form must
    // not depend on the input.
    for (const QString &password : {QString(), QStringLiteral("demo"), QStringLiteral("пароль"),
                                    QString(300, QLatin1Char('x'))}) {
        f.main->SetPassword(password);
        // An MD5 digest is 32 hex characters. Base64 turns three bytes into four characters, so 32
        // bytes make ten full groups and a padded one: 11 * 4 = 44.
        EXPECT_EQ(CurrentPass.size(), 44);
        const QString hex = Base64Decode(CurrentPass);
        // The digest is taken over the bytes sent to the server, not over the QString, which makes
        // a difference for the Cyrillic password.
        EXPECT_EQ(hex, MD5Hex(ToWire(password)));
        EXPECT_EQ(hex, hex.toUpper());
    }
}

// ---------------------------------------------------------------------------------------
// Hint window

TEST(HintWindow, TallerWithoutOwnerNeverTakesTheFocusAndAnimatesOnlyAfterAPause)
{
    MainWindowFixture<> f;
    QApplication::setActiveWindow(f.main);
    f.main->ScreensTree->View()->setFocus();
    QWidget *focus = f.main->ScreensTree->View();
    // The window system gives the focus some time after the request. Without waiting for it, the
    // later checks that the hint left the focus alone would prove nothing.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == focus; }));

    // The main window makes every hint one of ours.
    f.main->ScreensTree->SetHint("The screens of your applications");
    f.main->ScreensTree->SetShowHint(true);
    Application->ActivateHint(f.main->ScreensTree, f.main->ScreensTree->mapToGlobal(QPoint(10, 10)));
    // The hint window is made by the application, so the cast checks that its class is the main
    // window's own. From here on the test drives that window directly.
    auto *hint = dynamic_cast<TMyHintWindow *>(Application->HintWindow());
    ASSERT_NE(hint, nullptr);
    Application->CancelHint();

    // These switches hold for the whole application. They are saved here and put back at the end,
    // so that later tests find them as they were.
    const bool fade = QApplication::isEffectEnabled(Qt::UI_FadeTooltip);
    const bool general = QApplication::isEffectEnabled(Qt::UI_General);
    const bool slide = QApplication::isEffectEnabled(Qt::UI_AnimateTooltip);
    // In Qt the single effects count as enabled only while UI_General is on.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);
    // Forgets when the last hint was shown, as if there had been a long pause. The hint activated
    // above would otherwise count as recent and suppress the animation.
    TMyHintWindow::LastHint.invalidate();
    const TRect r(100, 100, 220, 118);
    hint->ActivateHint(r, "Short hint");
    // Only the height grows: the rectangle is 120 by 18, and the window becomes 120 by 22.
    EXPECT_EQ(hint->Height(), r.Height() + 4);
    EXPECT_EQ(hint->Width(), r.Width());
    EXPECT_EQ(hint->LastAnimation(), TMyHintWindow::haFade);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->parentWidget(), nullptr);
    // The native window must exist before its transient parent can be asked for. Having neither a
    // parent widget nor a transient parent means that no other window owns the hint.
    ASSERT_NE(hint->windowHandle(), nullptr);
    EXPECT_EQ(hint->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), focus);
    // The animation runs on while events are processed, so full opacity can be expected only when
    // it has ended.
    EXPECT_TRUE(waitFor([&] { return !hint->Animating(); }));
    EXPECT_DOUBLE_EQ(hint->windowOpacity(), 1.0);

    // Right after another hint, or with a long text: no animation.
    hint->ActivateHint(r, "Short hint");
    EXPECT_EQ(hint->LastAnimation(), TMyHintWindow::haNone);
    // Invalidated again, so that only the length of the text can be what stops the animation.
    TMyHintWindow::LastHint.invalidate();
    hint->ActivateHint(r, QString(100, QLatin1Char('w')));
    EXPECT_EQ(hint->LastAnimation(), TMyHintWindow::haNone);
    // Sliding when only that effect is on.
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, true);
    TMyHintWindow::LastHint.invalidate();
    hint->ActivateHint(r, "Short hint");
    EXPECT_EQ(hint->LastAnimation(), TMyHintWindow::haSlide);
    EXPECT_TRUE(waitFor([&] { return !hint->Animating(); }));
    // An empty mask means that no part of the window stays cut off after sliding.
    EXPECT_TRUE(hint->mask().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), focus);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, fade);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, slide);
    QApplication::setEffectEnabled(Qt::UI_General, general);
    hint->ReleaseHandle();
}

// ---------------------------------------------------------------------------------------
// Against the server

TEST(MainServer, ScreensUserInfoSessionsAndRightsAndAServerThatGoesAway)
{
    ReferenceServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    // The client is given the address of the front, not of the server, so the test can make the
    // server vanish without stopping it.
    Front front(QUrl(server.baseUrl()).port());
    MainWindowFixture<> f;
    loggedInAsDemo(front.base());

    f.main->LoadScreens();
    QStringList apps;
    // Walks the top level only: the applications, without the screens below them.
    for (TTreeNode *n = f.main->ScreensTree->Items()->GetFirstNode(); n; n = n->getNextSibling())
        apps << n->Text();
    EXPECT_EQ(apps, QStringList({"Demo Application", "Web Office – Büro"}));
    EXPECT_EQ(f.main->PopupMenu1->actions().size(), 6 + 2);
    EXPECT_EQ(f.main->StatusBar1->SimpleText(), "Ready");
    EXPECT_FALSE(f.main->TreeBusy());

    f.main->RefreshUserInfo();
    EXPECT_EQ(UserName, "Demo User");
    EXPECT_EQ(UserCompany, "Kestrune Demo Ltd.");
    EXPECT_EQ(CurrentLang, "eng");
    EXPECT_EQ(LogoPath, "logos/kestrune.gif");

    f.main->OpenSession();
    EXPECT_EQ(SessionId.size(), 32);
    EXPECT_NO_THROW(f.main->CheckScreenAccess("WEB", "10"));
    // CheckScreenAccess returns nothing and refuses by throwing. ADD_FAILURE records the failure
    // without throwing, so the handler below cannot swallow it.
    try {
        f.main->CheckScreenAccess("WEB", "12");
        ADD_FAILURE() << "no refusal";
    } catch (const Exception &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }

    // The server goes away: each call fails with words, and works again once it is back.
    front.setDown(true);
    // Every lambda has a type of its own, so they are wrapped in std::function to fit into one
    // list.
    for (auto call : {std::function<void()>([&] { f.main->LoadScreens(); }),
                      std::function<void()>([&] { f.main->OpenSession(); }),
                      std::function<void()>([&] { f.main->RefreshUserInfo(); })}) {
        try {
            call();
            ADD_FAILURE() << "no failure while the server is away";
        } catch (const Exception &e) {
            // The length stands for a readable sentence: an empty message or a bare code would be
            // too short.
            EXPECT_GT(e.Message().size(), 20) << qPrintable(e.Message());
        }
    }
    // LoadScreens has thrown, yet the busy mark must be gone.
    EXPECT_FALSE(f.main->TreeBusy());
    front.setDown(false);
    // Sets the login values again and calls InitSoapClient anew before the calls are repeated.
    loggedInAsDemo(front.base());
    f.main->LoadScreens();
    // The same number as after the first load: loading again replaces the menu's entries and does
    // not add a second set.
    EXPECT_EQ(f.main->PopupMenu1->actions().size(), 6 + 2);
    f.main->RefreshUserInfo();
    EXPECT_EQ(UserName, "Demo User");
}
