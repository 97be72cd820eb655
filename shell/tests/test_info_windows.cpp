// The information windows and the choices they store.
#include "shell_test_util.h"

#include "qlnwin/about.h"
#include "qlnwin/adminwelcome.h"
#include "qlnwin/login_app.h"
#include "qlnwin/minWarning.h"
#include "qlnwin/welcome.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

const QString kDsa = "Software\\Quillon\\QLN Windows Client\\DSA";
const QString kClient = QString::fromUtf16(shell::kClientKey);

// Answers each id with itself, "802" giving "text 802", so a check shows which string a control
// asked for.
class Strings : public ILocalization
{
public:
    QString GetLocString(const QString &Id) override { return "text " + Id; }
};

bool flag(HKEY root, const QString &key, const QString &name, bool *exists)
{
    TRegistry reg;
    reg.SetRootKey(root);
    *exists = reg.OpenKeyReadOnly(key) && reg.ValueExists(name);
    // The value is read only when it exists. A result of false can therefore mean a stored false
    // or no value at all, and the caller has to look at exists to tell which.
    return *exists && reg.ReadBool(name);
}

} // namespace

// Takes the notice through four states: nothing stored, closed without a tick, ticked, and a
// stored value of the wrong type. The value says whether to show the notice, so ticking the box
// stores false.
TEST(InfoWindows, MinimizeNoticeUntilItsBoxIsTicked)
{
    ShellState state;
    Strings strings;
    // The notice finds its texts through this global, which is cleared at the end because strings
    // is local to the test.
    MainLocalization = &strings;
    bool exists = false;
    {
        ModalDriver driver([](TCustomForm *form, int) { form->SetModalResult(mrOk); });
        ShowMinimizeNotice();
        ASSERT_EQ(driver.seen, QStringList{"TMinDlg"});
        EXPECT_EQ(driver.texts[0], "text 802");
    }
    // Closing the notice without a tick stores true, so it comes up again in the next block.
    EXPECT_TRUE(flag(HKEY_CURRENT_USER, kDsa, "ShowMinimizeToTray", &exists));
    EXPECT_TRUE(exists);
    {
        ModalDriver driver([](TCustomForm *form, int) {
            auto *dlg = dynamic_cast<TMinDlg *>(form);
            ASSERT_TRUE(dlg);
            EXPECT_EQ(dlg->Caption(), "text 801");
            EXPECT_EQ(dlg->cbDSA->Caption(), "text 803");
            dlg->cbDSA->SetChecked(true);
            dlg->OKBtn->Click();
        });
        ShowMinimizeNotice();
        EXPECT_EQ(driver.count(), 1);
    }
    EXPECT_FALSE(flag(HKEY_CURRENT_USER, kDsa, "ShowMinimizeToTray", &exists));
    EXPECT_TRUE(exists);
    {
        ModalDriver driver(nullptr);
        ShowMinimizeNotice(); // silent now
        EXPECT_EQ(driver.count(), 0);
    }
    // A value of another type counts as none.
    writeString(HKEY_CURRENT_USER, kDsa, "ShowMinimizeToTray", "no");
    {
        ModalDriver driver([](TCustomForm *form, int) { form->SetModalResult(mrOk); });
        ShowMinimizeNotice();
        // The text "no" would keep the notice silent if it were read as a flag; counted as no
        // value, it brings the notice back.
        EXPECT_EQ(driver.count(), 1);
    }
    MainLocalization = nullptr;
}

// Round 0 closes the window without a tick, round 1 ticks the box, and round 2 must not show it.
// SkipAdminWelcome is thus false after round 0 and true after the other two.
TEST(InfoWindows, AdminWelcomeAtEveryAdminLoginUntilTickedOnce)
{
    ShellState state;
    Strings strings;
    bool exists = false;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TffAdminWelcome w(nullptr);
        ModalDriver driver([round](TCustomForm *form, int) {
            auto *aw = dynamic_cast<TffAdminWelcome *>(form);
            ASSERT_TRUE(aw);
            if (round == 1)
                aw->cb803->SetChecked(true);
            aw->btnClose->Click();
        });
        ShowAdminWelcome(&w, &strings);
        EXPECT_EQ(driver.count(), round < 2 ? 1 : 0);
        // The captions are checked in round 2 as well, on a new window that was not shown, so they
        // must be set before the choice whether to show it.
        EXPECT_EQ(w.lb215->Caption(), "text 215");
        EXPECT_EQ(w.lb218->Caption(), "text 218");
        EXPECT_EQ(w.btnClose->Caption(), "text 800");
        EXPECT_EQ(w.cb803->Caption(), "text 803");
        EXPECT_EQ(flag(HKEY_LOCAL_MACHINE, kClient, "SkipAdminWelcome", &exists), round >= 1);
        // Holds after round 0 too: an unticked box is stored as false, not left out.
        EXPECT_TRUE(exists);
    }
}

TEST(InfoWindows, AboutShowsVersionAndProgramDate)
{
    ShellState state;
    TffAboutBox about(nullptr);
    // The noon time does not appear in the window; the caption expected below holds the date
    // alone.
    about.ProgramDate = QDateTime(QDate(2024, 3, 9), QTime(12, 0));
    {
        ModalDriver driver([](TCustomForm *form, int) { form->SetModalResult(mrCancel); });
        EXPECT_EQ(about.ShowModal(), mrCancel);
    }
    EXPECT_EQ(about.Caption(), "Quillon Windows Client 1.3");
    // The expected text is built with the system locale, because the long date format differs from
    // one machine to the next.
    EXPECT_EQ(about.lbBuildDate->Caption(),
              "Build Date: " + QLocale::system().toString(QDate(2024, 3, 9), QLocale::LongFormat));
    EXPECT_FALSE(about.lbBuild->Caption().isEmpty());
    EXPECT_EQ(about.btnClose->ModalResult(), mrCancel);
    EXPECT_TRUE(about.btnClose->Default());
    EXPECT_EQ(about.ActiveControl(), about.btnClose); // Enter closes, not the first link
}

TEST(InfoWindows, WelcomeSetupLoginClosesWithOk)
{
    ShellState state;
    // ShowWelcome takes no form and returns only when its window is answered, so the driver must
    // be waiting beforehand and recognise the window by its class.
    ModalDriver driver([](TCustomForm *form, int) {
        auto *w = dynamic_cast<TffWelcome *>(form);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->Caption(), "Welcome to Quillon Windows Client 1.3");
        w->btnSetup->Click();
    });
    EXPECT_EQ(ShowWelcome(), mrOk);
}
