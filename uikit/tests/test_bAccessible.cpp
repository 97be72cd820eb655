// Walks a form's accessible tree as a screen reader would and finds every kit control with
// the role, name, state and actions it reports.

#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bEdit.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bGroupBox.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bListView.h"
#include "LustrelKit/bProgressBar.h"
#include "LustrelKit/bSpecialButtons.h"
#include "LustrelKit/bStatusBar.h"
#include "LustrelKit/bToolbar.h"
#include "LustrelKit/bToolbarEx.h"
#include "LustrelKit/bTreeView.h"
#include "LustrelKit/bWebLink.h"

#include "kit_test_util.h"

#include <QAccessible>
#include <QHash>

#include <gtest/gtest.h>

namespace {

// A copy of what one interface reported at the time of the walk, so the checks can read it later
// without asking the interface again.
struct Found
{
    // A lookup of an unknown object in the const hash yields these defaults, so the role then
    // reads NoRole instead of matching a real control.
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QAccessible::State state;
    QStringList actions;
    QString value;
    int depth = 0;
};

// Every object reachable from the form's interface by child(), with what it reports.
QHash<QObject *, Found> walk(QWidget *root)
{
    QHash<QObject *, Found> out;
    // A std::function, because the lambda has to call itself through the captured reference.
    std::function<void(QAccessibleInterface *, int)> visit = [&](QAccessibleInterface *iface, int depth) {
        // The depth limit ends the recursion even if the tree were to loop back on itself; objects
        // at depth 12 are still recorded, their children are not.
        if (!iface || depth > 12)
            return;
        // An interface without a QObject cannot be a key in the hash, so it is not recorded, but
        // its children are still visited below.
        if (QObject *o = iface->object()) {
            Found f;
            f.role = iface->role();
            f.name = iface->text(QAccessible::Name);
            f.value = iface->text(QAccessible::Value);
            f.state = iface->state();
            f.depth = depth;
            // An interface without actions returns null here, and the list stays empty.
            if (auto *a = iface->actionInterface())
                f.actions = a->actionNames();
            // Insert replaces an earlier entry, so an object reached twice keeps what the last
            // visit reported.
            out.insert(o, f);
        }
        for (int i = 0; i < iface->childCount(); ++i)
            visit(iface->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(root), 0);
    return out;
}

// Creates a control that owner owns and parent contains. The two differ for the buttons on tool
// bars, which the form owns while the bar is their parent.
template <typename T>
T *put(TComponent *owner, TWinControl *parent, int x, int y, int w, int h, const QString &caption = QString())
{
    auto *c = new T(owner);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    // Only a null string skips the caption; an empty but non-null one would still be set.
    if (!caption.isNull())
        c->SetCaption(caption);
    return c;
}

} // namespace

// Builds one form with the kit's controls, walks its tree once, compares roles and names against a
// table, then checks states and values, and last triggers actions on the live controls.
TEST(Accessibility, FormTreeNamesEveryControlWithItsRole)
{
    TLustrelForm form(nullptr);
    form.SetCaption(QStringLiteral("Login"));
    form.SetBounds(0, 0, 500, 400);
    auto *ok = put<TLustrelButton>(&form, &form, 300, 340, 75, 25, QStringLiteral("&OK"));
    ok->SetDefault(true);
    auto *speed = put<TLustrelSpeedButton>(&form, &form, 10, 340, 60, 22, QStringLiteral("&Bold"));
    speed->SetGroupIndex(1);
    speed->SetAllowAllUp(true);
    speed->SetDown(true);
    auto *check = put<TLustrelCheckBox>(&form, &form, 10, 10, 120, 17, QStringLiteral("&Remember me"));
    check->SetChecked(true);
    auto *radio = put<TLustrelRadio>(&form, &form, 10, 30, 120, 17, QStringLiteral("SSL"));
    // The label spans x 10 to 70 and y 60 to 74, ending ten pixels left of the edit and within its
    // height (57 to 78). The edit has no name of its own, so it must take this one.
    auto *userLabel = put<TLabel>(&form, &form, 10, 60, 60, 14, QStringLiteral("&User:"));
    auto *user = put<TLustrelEdit>(&form, &form, 80, 57, 150, 21);
    user->SetText(QStringLiteral("demo"));
    // Shares the left edge 80 with the password edit and ends at y 98, two pixels above it, to
    // cover the case of a label on top.
    auto *passLabel = put<TLabel>(&form, &form, 80, 84, 100, 14, QStringLiteral("Password"));
    auto *pass = put<TLustrelEdit>(&form, &form, 80, 100, 150, 21);
    // The reported value repeats this character once per letter: six for the text set next.
    pass->SetPasswordChar(QLatin1Char('*'));
    pass->SetText(QStringLiteral("secret"));
    auto *link = put<TLustrelWebLink>(&form, &form, 10, 130, 120, 14, QStringLiteral("Login instructions"));
    link->SetURL(QStringLiteral("https://example.org/help"));
    auto *progress = put<TLustrelProgressBar>(&form, &form, 10, 150, 200, 16);
    // With a maximum of 200, position 50 is reported as the text 25%, which tells a percentage
    // from the raw position.
    progress->SetMax(200);
    progress->SetPosition(50);
    auto *group = put<TLustrelGroupBox>(&form, &form, 250, 10, 200, 100, QStringLiteral("Options"));
    auto *tree = put<TLustrelTreeView>(&form, &form, 10, 180, 200, 120);
    // The tree gets no caption, so the hint is what its expected name comes from.
    tree->SetHint(QStringLiteral("Screens"));
    TTreeNode *n = tree->Items()->Add(nullptr, QStringLiteral("Accounting"));
    tree->SetSelected(n);
    auto *list = put<TLustrelListView>(&form, &form, 220, 180, 200, 120);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetCaption(QStringLiteral("Name"));
    list->Items()->Add()->SetCaption(QStringLiteral("Report.pdf"));
    list->SetItemIndex(0);
    // Set through Qt's own property, not a caption or hint, so the list covers an explicitly given
    // name.
    list->setAccessibleName(QStringLiteral("Files"));
    auto *panel = put<TLustrelToolbarEx>(&form, &form, 0, 0, 500, 34);
    auto *printBtn = put<TLustrelToolButton>(&form, panel, 0, 0, 60, 24, QStringLiteral("Print"));
    auto *divider = put<TLustrelToolbarExDivider>(&form, panel, 70, 0, 8, 24);
    auto *iconBtn = put<TLustrelToolButton>(&form, panel, 90, 0, 24, 24);
    iconBtn->SetHint(QStringLiteral("Page setup"));
    auto *sysBar = put<TLustrelToolbar>(&form, &form, 0, 40, 300, 26);
    auto *toggle = put<TToolButton>(&form, sysBar, 0, 0, 23, 22, QStringLiteral("&Wrap"));
    toggle->SetStyle(tbsCheck);
    toggle->SetDown(true);
    auto *status = new TLustrelStatusBar(&form);
    status->SetParent(&form);
    status->SetSimplePanel(true);
    status->SetSimpleText(QStringLiteral("Ready"));
    form.Show();
    kittest::waitFor([&] { return form.isVisible(); });

    // Taken once, after the form is shown. Changes made to the controls further down do not appear
    // in it.
    const auto found = walk(&form);
    struct Expect
    {
        QObject *object;
        QAccessible::Role role;
        const char *name;
    };
    // An empty name means the control was given neither caption nor hint and must report none.
    const Expect table[] = {
        {&form, QAccessible::Window, "Login"},
        {ok, QAccessible::Button, "OK"},
        {speed, QAccessible::Button, "Bold"},
        {check, QAccessible::CheckBox, "Remember me"},
        {radio, QAccessible::RadioButton, "SSL"},
        {userLabel, QAccessible::StaticText, "User:"},
        {user, QAccessible::EditableText, "User:"},      // the label beside it
        {passLabel, QAccessible::StaticText, "Password"},
        {pass, QAccessible::EditableText, "Password"},   // the label above it
        {link, QAccessible::Link, "Login instructions"},
        {progress, QAccessible::ProgressBar, ""},
        {group, QAccessible::Grouping, "Options"},
        {tree, QAccessible::Tree, "Screens"},
        {status, QAccessible::StatusBar, "Ready"},
        {list, QAccessible::List, "Files"},
        {panel, QAccessible::ToolBar, ""},
        {printBtn, QAccessible::Button, "Print"},
        {divider, QAccessible::Separator, ""},
        {iconBtn, QAccessible::Button, "Page setup"}, // no caption: the hint
        {sysBar, QAccessible::ToolBar, ""},
        {toggle, QAccessible::Button, "Wrap"},
    };
    for (const Expect &e : table) {
        // All rows share the same assertions, so the trace tells which control failed.
        SCOPED_TRACE(e.object->metaObject()->className());
        // Stops the test at a missing object, before the defaults of an absent entry could be
        // compared.
        ASSERT_TRUE(found.contains(e.object));
        const Found &f = found[e.object];
        EXPECT_EQ(f.role, e.role);
        EXPECT_EQ(f.name.toStdString(), e.name);
        // The form is the root at depth 0; everything else must lie below it.
        if (e.object != &form) {
            EXPECT_GE(f.depth, 1);
        }
    }

    // state and actions a reader announces and can trigger
    EXPECT_TRUE(found[ok].state.defaultButton);
    EXPECT_TRUE(found[ok].actions.contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(found[speed].state.checkable);
    EXPECT_TRUE(found[speed].state.checked);
    EXPECT_TRUE(found[check].state.checked);
    EXPECT_FALSE(found[radio].state.checked);
    EXPECT_TRUE(found[pass].state.passwordEdit);
    EXPECT_EQ(found[pass].value.toStdString(), "******"); // never the password itself
    EXPECT_EQ(found[user].value.toStdString(), "demo");
    EXPECT_EQ(found[progress].value.toStdString(), "25%");
    EXPECT_EQ(found[link].value.toStdString(), "https://example.org/help");
    EXPECT_EQ(found[tree].value.toStdString(), "Accounting");
    EXPECT_TRUE(found[tree].state.focusable);
    EXPECT_EQ(found[list].value.toStdString(), "Report.pdf");
    EXPECT_TRUE(found[panel].state.focusable);
    EXPECT_TRUE(found[toggle].state.checkable);
    EXPECT_TRUE(found[toggle].state.checked);
    // the tool button is a child of its tool bar in the tree
    EXPECT_EQ(found[printBtn].depth, found[panel].depth + 1);

    // The value interface gives the raw numbers behind the percentage text.
    QAccessibleInterface *pi = QAccessible::queryAccessibleInterface(progress);
    ASSERT_NE(pi->valueInterface(), nullptr);
    EXPECT_EQ(pi->valueInterface()->currentValue().toInt(), 50);
    EXPECT_EQ(pi->valueInterface()->maximumValue().toInt(), 200);

    // actions do what the mouse would
    int clicks = 0;
    ok->OnClick = [&](TObject *) { ++clicks; };
    QAccessible::queryAccessibleInterface(ok)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    // The box was checked during setup, so one toggle must clear it.
    QAccessible::queryAccessibleInterface(check)->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(check->Checked());
    QAccessible::queryAccessibleInterface(radio)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(radio->Checked());
    // a disabled control does nothing
    ok->SetEnabled(false);
    // The count stays at the 1 left by the first press.
    QAccessible::queryAccessibleInterface(ok)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    // Asks the interface afresh, since the snapshot dates from before the button was disabled.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(ok)->state().disabled);
}

TEST(Accessibility, AcceleratorsAreStrippedFromNames)
{
    // A doubled ampersand becomes a literal one and a single one is dropped. In "&&&Edit" the
    // first two give "&" and the third marks the E, leaving "&Edit"; a trailing one with no letter
    // after it vanishes too.
    const std::pair<const char *, const char *> cases[] = {
        {"&Save", "Save"}, {"Save &as...", "Save as..."}, {"R&&D", "R&D"}, {"&&&Edit", "&Edit"}, {"End&", "End"}, {"", ""},
    };
    for (auto &[in, out] : cases)
        EXPECT_EQ(kit::stripAccelerator(QString::fromUtf8(in)).toStdString(), out) << in;
}
