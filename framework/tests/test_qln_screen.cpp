/*
 * Covers the life of a screen: created by id through the module's tables, checked for access,
 * connected to its module, inserted in a parent and destroyed. CreateScreen goes from id to
 * registered class name to class, so the test classes have to be registered before a test asks for
 * them. Counters kept by those classes reveal screens that were not freed after a failure. The
 * remaining tests deal with window behaviour, margins, and highlighting by hint, which marks a
 * label and moves the focus.
 */
#include "fake_mainform.h"
#include "qlnlib/qln_app.h"
#include "qlnlib/qln_screen.h"

#include "LustrelKit/bLabel.h"

#include "qlnplatform/Forms.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Raised by the constructor and lowered by the destructor of TTestScreen, so it also counts the
// classes derived from it. Tests that expect 0 rely on earlier ones having freed their screens.
int g_liveScreens = 0;

class TTestScreen : public TQLNScreen
{
    QLN_CLASS(TTestScreen, TQLNScreen)

    explicit TTestScreen(TComponent *AOwner) : TQLNScreen(AOwner) { ++g_liveScreens; }
    ~TTestScreen() override { --g_liveScreens; }
};

// Asks for the access check in its constructor, so CreateScreen can see the wish as soon as the
// object exists.
class TCheckedScreen : public TTestScreen
{
    QLN_CLASS(TCheckedScreen, TTestScreen)

    explicit TCheckedScreen(TComponent *AOwner) : TTestScreen(AOwner)
    {
        SetAutoCheckScreenAccess(true);
    }
};

int g_failedScreenDestroys = 0;

// A screen whose creation event fails, as a plug-in's may when its data is not there.
class TFailingScreen : public TTestScreen
{
    QLN_CLASS(TFailingScreen, TTestScreen)

    explicit TFailingScreen(TComponent *AOwner) : TTestScreen(AOwner)
    {
        OnCreate = [](TObject *) { throw Exception("The screen's data is not there"); };
        OnDestroy = [](TObject *) { ++g_failedScreenDestroys; };
    }
};

// A plain edit: a window control that can take the focus.
class TTestEdit : public TWinControl
{
    QLN_CLASS(TTestEdit, TWinControl)

    explicit TTestEdit(TComponent *AOwner) : TWinControl(AOwner)
    {
        // The tab stop belongs to the control library and the focus policy to Qt. hasFocus in the
        // highlight test asks Qt.
        SetTabStop(true);
        setFocusPolicy(Qt::StrongFocus);
    }
};

// The global object registers the classes during static initialisation, before main runs the
// tests, so that CreateScreen can find them by name.
struct Registered
{
    Registered()
    {
        RegisterClass<TTestScreen>();
        RegisterClass<TCheckedScreen>();
        RegisterClass<TFailingScreen>();
    }
} registered;

} // namespace

TEST(CreateScreen, UnknownIdsAndClassesGiveNil)
{
    FakeShell shell;
    TQLNApp app(nullptr);
    // Two ways to fail: id 1 is in the table but names a class nobody registered, and id 2 is not
    // in the table. Neither raises an error.
    app.RegisterScreen("1", "TNoSuchScreen", true);
    EXPECT_EQ(CreateScreen(nullptr, &app, "1"), nullptr);
    EXPECT_EQ(CreateScreen(nullptr, &app, "2"), nullptr);
    EXPECT_EQ(g_liveScreens, 0);
}

TEST(CreateScreen, WithoutAccessCheckNoServerCallIsMade)
{
    FakeShell shell;
    TQLNApp app(nullptr);
    app.SetApp_id("crm");
    app.AddLocString("5", "five");
    app.RegisterScreen("10", "TTestScreen", true);
    TComponent owner(nullptr);
    QStringList order;
    TQLNScreen *screen = CreateScreen(&owner, &app, "10");
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->ClassName(), "TTestScreen");
    EXPECT_EQ(screen->Owner(), &owner);
    EXPECT_EQ(shell.form.count("CheckScreenAccess"), 0);
    EXPECT_EQ(screen->App(), &app);
    EXPECT_EQ(screen->GetSoapClient(), app.SoapClient());
    ASSERT_NE(screen->Localization(), nullptr);
    EXPECT_EQ(screen->Localization()->GetLocString("5"), "five");
    delete screen;
}

TEST(CreateScreen, AScreenWhoseOnCreateRaisesIsFreed)
{
    FakeShell shell;
    TQLNApp app(nullptr);
    app.RegisterScreen("12", "TFailingScreen", true);
    TComponent owner(nullptr);
    g_failedScreenDestroys = 0;
    // Caught by hand because the text matters too: the handler's own error must reach the caller.
    try {
        CreateScreen(&owner, &app, "12");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "The screen's data is not there");
    }
    // The failed screen must not stay in its owner's list, or the owner would later meet a freed
    // component. Its destruction event still fires, once.
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(g_liveScreens, 0);
    EXPECT_EQ(g_failedScreenDestroys, 1);
}

TEST(CreateScreen, AccessCheckAsksTheShellAndARefusalFreesTheScreen)
{
    FakeShell shell;
    TQLNApp app(nullptr);
    app.SetApp_id("crm");
    // The screen is registered as hidden, yet it can be created by id; visibility does not limit
    // CreateScreen.
    app.RegisterScreen("11", "TCheckedScreen", false);
    TQLNScreen *screen = CreateScreen(nullptr, &app, "11");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shell.form.calls, QStringList{"CheckScreenAccess:crm:11"});
    delete screen;

    shell.form.refuseAccessText = "No rights for this screen";
    try {
        CreateScreen(nullptr, &app, "11");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "No rights for this screen");
    }
    EXPECT_EQ(g_liveScreens, 0);

    // Without a shell there is nobody to ask.
    MainForm = nullptr;
    // The refusal text is still set in the fake shell, so getting a screen here proves that the
    // shell was not asked.
    screen = CreateScreen(nullptr, &app, "11");
    ASSERT_NE(screen, nullptr);
    delete screen;
}

TEST(QLNScreen, ModuleHandOverHelpAndHostingEvents)
{
    FakeShell shell;
    shell.form.strings = {{"202", "Help"}};
    TQLNApp app(nullptr);
    app.SetApp_id("crm");
    TTestScreen screen(nullptr);
    EXPECT_EQ(screen.Margin(), 7);
    EXPECT_EQ(screen.GetSoapClient(), nullptr);
    // Help needs the module, which is not set yet, so the call raises an error.
    EXPECT_THROW(screen.CallHelp(), Exception);
    QStringList events;
    screen.OnInit = [&](TObject *s) {
        events << "init";
        EXPECT_EQ(static_cast<TQLNScreen *>(s)->App(), &app);
    };
    screen.OnAfterOpen = [&](TObject *) { events << "afteropen"; };
    screen.SetApp(&app);
    // SetApp alone leaves the design caption. InsertToParent puts in the localized one, text 202
    // from the shell's strings, so captions are ready only after that call.
    EXPECT_EQ(screen.HelpAction()->text(), "HelpAction");
    screen.InsertToParent(nullptr);
    EXPECT_EQ(screen.HelpAction()->text(), "Help");
    EXPECT_EQ(events, (QStringList{"init", "afteropen"}));

    screen.SetHelpTopic("orders");
    screen.HelpAction()->trigger();
    EXPECT_EQ(shell.form.calls.last(), "ShowHelp:orders:crm");
}

TEST(QLNScreen, OnDestroyFiresFirstAndOnce)
{
    int fired = 0;
    QString topic;
    auto *screen = new TTestScreen(nullptr);
    screen->SetHelpTopic("still here");
    // The handler reads the topic through the sender, which works only if the event fires while
    // the screen's own members are still alive.
    screen->OnDestroy = [&](TObject *s) {
        ++fired;
        topic = static_cast<TQLNScreen *>(s)->HelpTopic();
    };
    delete screen;
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(topic, "still here");
}

TEST(QLNScreen, HasItsOwnTaskbarEntryEvenWhenOwnedByAForm)
{
    TForm owner(nullptr);
    owner.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    auto *screen = new TTestScreen(&owner);
    screen->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    ASSERT_NE(screen->windowHandle(), nullptr);
    // Qt ties an owned window to its owner through the transient parent, and window managers then
    // commonly leave it out of the taskbar. The screen is owned by the form but must have no such
    // link.
    EXPECT_EQ(screen->windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(screen->windowFlags().testFlag(Qt::Tool));
}

TEST(QLNScreen, AutoSizeShrinksTheClientRectByTheMargin)
{
    TTestScreen screen(nullptr);
    TRect r = Rect(0, 0, 100, 80);
    screen.AdjustClientRect(r);
    EXPECT_EQ(r, Rect(0, 0, 100, 80));
    screen.SetAutoSize(true);
    screen.SetMargin(10);
    r = Rect(0, 0, 100, 80);
    screen.AdjustClientRect(r);
    // The margin of 10 is taken from each side: 0 + 10, 0 + 10, 100 - 10 and 80 - 10. Without
    // AutoSize the rectangle stayed as it was.
    EXPECT_EQ(r, Rect(10, 10, 90, 70));
}

TEST(HighlightByHint, MarksTheMatchingLabelAndMovesTheFocus)
{
    TTestScreen form(nullptr);
    auto *panel = new TTestEdit(&form); // a window control owning further controls
    panel->SetParent(&form);
    auto *lbName = new TLabel(&form);
    lbName->SetParent(&form);
    lbName->SetHint("name");
    auto *edName = new TTestEdit(&form);
    edName->SetParent(&form);
    // A label can't take the focus itself, so the highlight passes it on to the control linked
    // here.
    qln::setLabelFocusControl(lbName, edName);
    // Owned by the panel and not by the form, so a search of the form's direct components alone
    // would miss it.
    auto *lbCity = new TLabel(panel);
    lbCity->SetParent(panel);
    lbCity->SetHint("city");
    auto *edCity = new TTestEdit(panel);
    edCity->SetParent(panel);
    qln::setLabelFocusControl(lbCity, edCity);
    auto *edZip = new TTestEdit(panel);
    edZip->SetParent(panel);
    edZip->SetHint("zip");
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // hasFocus is true only within the active window, so the form is activated before the focus is
    // tested.
    QApplication::setActiveWindow(&form);

    HighlightByHint(&form, "name");
    EXPECT_EQ(lbName->Font()->Color(), RGB(255, 0, 0));
    EXPECT_EQ(lbCity->Font()->Color(), clBtnText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edName->hasFocus(); }, 2000));

    HighlightByHint(&form, "city"); // nested under the panel; the first mark goes away
    EXPECT_EQ(lbName->Font()->Color(), clBtnText);
    EXPECT_EQ(lbCity->Font()->Color(), RGB(255, 0, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edCity->hasFocus(); }, 2000));

    HighlightByHint(&form, "zip"); // a window control's own hint
    EXPECT_EQ(lbCity->Font()->Color(), clBtnText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edZip->hasFocus(); }, 2000));

    HighlightByHint(&form, "CITY"); // exact case only
    EXPECT_EQ(lbCity->Font()->Color(), clBtnText);
    HighlightByHint(&form, "");
    EXPECT_EQ(lbName->Font()->Color(), clBtnText);
    // Neither "CITY" nor the empty hint matched, so the old marks are cleared but the focus stays
    // on the control found last.
    EXPECT_TRUE(edZip->hasFocus());
}
