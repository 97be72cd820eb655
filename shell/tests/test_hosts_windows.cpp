// The host list and host settings windows on the registry, as an administrator and as a user
// who cannot write the machine hive.
#include "shell_test_util.h"

#include "qlnwin/hostslist.h"
#include "qlnwin/hostsetup.h"
#include "qlnwin/login_app.h"

#include "listbox.h"

#include <gtest/gtest.h>

#include <memory>

using namespace shelltest;

namespace {

const QString kHosts = QString::fromUtf16(shell::kHostsKey);

// Stores one machine record for each key and loads them into a login module. The order of the
// members matters: state makes the empty registry before anything is written, and app, declared
// last, is destroyed before the boxes, the main window and the registry it worked with.
struct HostsFixture
{
    ShellState state;
    FakeMain main;
    MessageBoxes boxes;
    std::unique_ptr<TLoginApp> app;

    explicit HostsFixture(const QStringList &keys)
    {
        // Key "Host0" gets the name "name of Host0" and the address "host0.example/qln", so a
        // check can tell key, name and address apart.
        for (const QString &key : keys) {
            writeString(HKEY_LOCAL_MACHINE, kHosts + "\\" + key, "HostName", "name of " + key);
            writeString(HKEY_LOCAL_MACHINE, kHosts + "\\" + key, "URL", key.toLower() + ".example/qln");
        }
        app = std::make_unique<TLoginApp>(nullptr);
        // Called by hand, because make_unique runs just the constructor.
        app->AfterConstruction();
        LoginApp = app.get();
        app->LoadHosts();
    }
    ~HostsFixture() { LoginApp = nullptr; }
};

QStringList listItems(TffHostList &w)
{
    QStringList items;
    for (int i = 0; i < w.lbHosts->Count(); ++i)
        items << w.lbHosts->Items(i);
    return items;
}

// Reads the registry rather than the loaded list, which shows whether a record was really saved or
// deleted. A key that cannot be opened gives an empty list.
QStringList storedKeys()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(kHosts) ? reg.GetKeyNames() : QStringList();
}

// Answers the settings window with a name and an address.
ModalDriver::Handler fillSettings(const QString &name, const QString &url)
{
    // The texts are captured by value because the handler runs later, from the driver's timer. A
    // form of another class is left alone, and the driver answers it after its wait.
    return [name, url](TCustomForm *form, int) {
        auto *settings = dynamic_cast<TffHostSettings *>(form);
        if (!settings)
            return;
        settings->edName->SetText(name);
        settings->edURL->SetText(url);
        settings->btnOKClick(settings);
    };
}

} // namespace

// Adds a record that fills the gap between Host0 and Host2, then one with a blank address, then
// cancels a third.
TEST(HostWindows, NewRecordsAreNumberedSavedTrimmedAndListedSorted)
{
    HostsFixture f({"Host0", "Host2"});
    TffHostList w(nullptr);
    EXPECT_EQ(listItems(w), (QStringList{"name of Host0", "name of Host2"}));
    {
        // The driver has to exist before the click, since btnNewClick does not return until the
        // settings window is answered. Its block ends before the next driver is made; two live
        // drivers would both act on the same form.
        ModalDriver driver(fillSettings("  Alpha host  ", "  alpha.example/qln "));
        w.btnNewClick(&w);
        EXPECT_EQ(driver.seen, QStringList{"TffHostSettings"});
    }
    // Host1 is the smallest number not in use beside Host0 and Host2.
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host1", "HostName"), "Alpha host");
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host1", "URL"), "alpha.example/qln");
    EXPECT_EQ(listItems(w), (QStringList{"Alpha host", "name of Host0", "name of Host2"}));
    EXPECT_EQ(f.app->Hosts()->Count(), 3);
    {
        ModalDriver driver(fillSettings("zulu", "   ")); // blanks are accepted, saved empty
        w.btnNewClick(&w);
    }
    EXPECT_EQ(storedKeys(), (QStringList{"Host0", "Host1", "Host2", "Host3"}));
    // Three blanks pass the check that refuses an empty field, and trimming then leaves nothing to
    // store.
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host3", "URL"), "");
    {
        ModalDriver driver([](TCustomForm *form, int) { form->SetModalResult(mrCancel); });
        w.btnNewClick(&w);
    }
    // Cancelling adds no key, so the four records from before remain.
    EXPECT_EQ(storedKeys().size(), 4);
}

// Calls the OK handler directly on a window that is not shown, so no modal loop runs and no driver
// is needed.
TEST(HostWindows, EmptyFieldsAreRefusedWithRedLabels)
{
    HostsFixture f({"Host0"});
    TffHostSettings s(nullptr);
    const struct
    {
        const char *name;
        const char *url;
        bool nameRed;
        bool urlRed;
    } cases[] = {
        {"", "", true, true},
        {"", "x", true, false},
        {"x", "", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.url);
        // The colours are set back by hand for each case, because the window does not clear a
        // label it has made red.
        s.lbName->Font()->SetColor(clWindowText);
        s.lbURL->Font()->SetColor(clWindowText);
        s.edName->SetText(c.name);
        s.edURL->SetText(c.url);
        try {
            s.btnOKClick(&s);
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Please fill required fields");
        }
        EXPECT_EQ(s.lbName->Font()->Color() == clRed, c.nameRed);
        EXPECT_EQ(s.lbURL->Font()->Color() == clRed, c.urlRed);
        // An empty address takes the focus even when the name is empty too: the first case ends on
        // edURL, not on edName.
        EXPECT_EQ(s.ActiveControl(), c.urlRed ? s.edURL : s.edName);
        // With no modal result set, a refused window would stay open for another try.
        EXPECT_EQ(s.ModalResult(), mrNone);
    }
    // The last case left the address label red, and it is not reset here; the final colour check
    // depends on that.
    s.edName->SetText("x");
    s.edURL->SetText("y");
    s.btnOKClick(&s);
    EXPECT_EQ(s.ModalResult(), mrOk);
    EXPECT_EQ(s.lbURL->Font()->Color(), clRed); // a red label stays red
}

TEST(HostWindows, EditAndDeleteReloadFromTheRegistry)
{
    HostsFixture f({"Host0", "Host1"});
    TffHostList w(nullptr);
    w.lbHosts->SetItemIndex(1); // "name of Host1"
    {
        ModalDriver driver([](TCustomForm *form, int) {
            auto *s = dynamic_cast<TffHostSettings *>(form);
            // A failed ASSERT leaves just this handler, not the test. The form then has no answer
            // until the driver's wait runs out.
            ASSERT_TRUE(s);
            EXPECT_EQ(s->edName->Text(), "name of Host1");
            EXPECT_EQ(s->edURL->Text(), "host1.example/qln");
            s->edName->SetText(" Renamed ");
            s->btnOKClick(s);
        });
        w.btnEditClick(&w);
    }
    EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host1", "HostName"), "Renamed");
    // Sorting ignores case: "name" comes before "Renamed", although by character code the capital
    // R would be first.
    EXPECT_EQ(listItems(w), (QStringList{"name of Host0", "Renamed"}));

    // Nothing selected: nothing happens.
    w.lbHosts->SetItemIndex(-1);
    {
        // Without a handler the driver still counts the forms that come up, which is what is
        // needed to show that there were none.
        ModalDriver driver(nullptr);
        w.btnEditClick(&w);
        w.btnDeleteClick(&w);
        EXPECT_EQ(driver.count(), 0);
        EXPECT_TRUE(f.boxes.requests.isEmpty());
    }

    w.lbHosts->SetItemIndex(0);
    f.boxes.answer = IDNO;
    w.btnDeleteClick(&w);
    ASSERT_EQ(f.boxes.requests.size(), 1);
    EXPECT_EQ(f.boxes.requests[0].message, "Delete Login entry?");
    EXPECT_EQ(f.boxes.requests[0].type, mtConfirmation);
    EXPECT_EQ(storedKeys().size(), 2);
    f.boxes.answer = IDYES;
    // The refused deletion left item 0 selected, so this second click deletes Host0 without a new
    // selection.
    w.btnDeleteClick(&w);
    EXPECT_EQ(storedKeys(), QStringList{"Host1"});
    w.lbHosts->SetItemIndex(0);
    w.btnDeleteClick(&w);
    // The last one gone: the default record comes back.
    EXPECT_EQ(listItems(w), QStringList{"www.quillon.example"});
    // With no records left, number 0 is free again and the default record takes it.
    EXPECT_EQ(storedKeys(), QStringList{"Host0"});
}

// Covers a user whose writes to the machine hive go to an overlay, and then one who can write
// nowhere.
TEST(HostWindows, UserWithoutMachineRightsKeepsOwnRecordsAndCannotDeleteTheMachines)
{
    HostsFixture f({"Host0"});
    // Set after the fixture has stored Host0, so that this record belongs to the machine itself
    // and just the later ones are the user's own.
    qputenv("QLN_REGISTRY_READONLY", "machine");
    TffHostList w(nullptr);
    {
        ModalDriver driver(fillSettings("Mine", "mine.example/qln"));
        w.btnNewClick(&w);
    }
    EXPECT_EQ(listItems(w), (QStringList{"Mine", "name of Host0"}));
    EXPECT_TRUE(QFile::exists(f.state.registryDir() + "/machine-overlay.sqlite3"));
    f.boxes.answer = IDYES;
    // "Mine" sorts before "name of Host0", so item 1 is the machine's record and item 0 the
    // user's.
    w.lbHosts->SetItemIndex(1);
    try {
        w.btnDeleteClick(&w);
        ADD_FAILURE() << "deleted";
    } catch (const Exception &e) {
        // Looks for the record's name and the reason inside the message; the rest of the wording
        // may change.
        EXPECT_NE(e.Message().indexOf("name of Host0"), -1) << e.Message().toStdString();
        EXPECT_NE(e.Message().indexOf("only an administrator"), -1) << e.Message().toStdString();
    }
    EXPECT_EQ(listItems(w), (QStringList{"Mine", "name of Host0"}));
    w.lbHosts->SetItemIndex(0);
    w.btnDeleteClick(&w);
    EXPECT_EQ(listItems(w), QStringList{"name of Host0"});

    // With every hive read-only a new record cannot be saved: the list stays as it was.
    qputenv("QLN_REGISTRY_READONLY", "1");
    {
        ModalDriver driver(fillSettings("Lost", "lost.example"));
        try {
            w.btnNewClick(&w);
            ADD_FAILURE() << "saved";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith("Error while saving host settings")) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(listItems(w), QStringList{"name of Host0"});
}

TEST(HostWindows, ListItemsAreDrawnWithIconAndSelectionColours)
{
    HostsFixture f({"Host0", "Host1"});
    TffHostList w(nullptr);
    w.SetVisible(true);
    w.lbHosts->SetItemIndex(0);
    const QImage img = w.lbHosts->grab().toImage();
    // The colours are sampled 3 pixels in from the right edge and 2 down from the top of each row,
    // where plain background is expected. Item 0 is the selected one.
    const TRect first = w.lbHosts->ItemRect(0);
    const TRect second = w.lbHosts->ItemRect(1);
    EXPECT_EQ(first.Height(), 18);
    // Selected: the highlight colour behind the text; the other: the window colour.
    EXPECT_EQ(QColorToColor(QColor(img.pixel(first.Right - 3, first.Top + 2))), ColorToRGB(clHighlight));
    EXPECT_EQ(QColorToColor(QColor(img.pixel(second.Right - 3, second.Top + 2))), ColorToRGB(clWindow));
    w.SetVisible(false);
}
