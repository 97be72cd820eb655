// The date edit with an empty date: the blanked display, Backspace, keys, the drop-down,
// ParseInput and the height rule.

#include "qlnlib/QLNDateEdit.h"

#include "qlntest/scopes.h"
#include "qlntest/wait.h"

#include "qlnplatform/Forms.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qlntest::ExceptionTrap;
using qlntest::LocaleScope;
using qlntest::waitFor;

// Shows a form with one focused date edit under a chosen locale. The member order matters: locale
// is built before form and destroyed after it, so the controls live wholly within the locale. The
// form owns the edit, so the plain pointer needs no delete.
struct DateForm
{
    LocaleScope locale;
    TForm form{nullptr};
    TQLNDateEdit *edit = nullptr;

    explicit DateForm(const QLocale &l = QLocale(QLocale::German, QLocale::Germany)) : locale(l)
    {
        form.SetBounds(80, 80, 320, 120);
        edit = new TQLNDateEdit(&form);
        edit->SetParent(&form);
        edit->SetLeft(20);
        edit->SetTop(20);
        form.Show();
        // A field can get the keyboard focus only in an active window, so activation is awaited
        // before SetFocus. The second wait makes sure that simulated keys meet a focused field.
        waitFor([&] { return form.isActiveWindow(); });
        edit->SetFocus();
        waitFor([&] { return edit->Field()->hasFocus(); });
    }
    QString text() const { return edit->DisplayText(); }
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

} // namespace

TEST(QLNDateEdit, EmptyShowsOnlyTheSeparators)
{
    struct Case
    {
        QLocale locale;
        const char *blank;
    };
    // The blank text keeps the width of day, month and year: two spaces, a separator, two spaces,
    // a separator, four spaces. The separators come from the locale.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "  .  .    "},
        {QLocale(QLocale::Russian, QLocale::Russia), "  .  .    "},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "  /  /    "},
    };
    for (const Case &c : cases) {
        DateForm f(c.locale);
        EXPECT_TRUE(f.edit->AllowNulls());
        EXPECT_FALSE(f.edit->IsNullDate()); // a new edit shows today
        EXPECT_EQ(f.edit->Date(), Date());
        // Zero is the value that stands for no date. Both the flag and DateTime must report it.
        f.edit->SetDate(0);
        EXPECT_TRUE(f.edit->IsNullDate());
        EXPECT_EQ(f.edit->DateTime(), 0);
        EXPECT_EQ(f.text(), QString::fromLatin1(c.blank)) << c.locale.name().toStdString();
        f.edit->SetDate(D(2024, 3, 5));
        EXPECT_FALSE(f.edit->IsNullDate());
        EXPECT_EQ(f.text(), DateToStr(D(2024, 3, 5)));
        // focus moving away and back keeps the empty look
        f.edit->SetIsNullDate(true);
        QTest::keyClick(f.edit->Field(), Qt::Key_Tab);
        EXPECT_EQ(f.text(), QString::fromLatin1(c.blank));
    }
}

TEST(QLNDateEdit, BackspaceEmptiesOnlyWithAllowNulls)
{
    DateForm f;
    f.edit->SetDate(D(2024, 3, 5));
    int changes = 0;
    // Attached after SetDate, so the count covers Backspace alone. Emptying the control must count
    // as one change, not one for each section.
    f.edit->OnChange = [&](TObject *) { ++changes; };
    QTest::keyClick(f.edit->Field(), Qt::Key_Backspace);
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_EQ(f.text(), QStringLiteral("  .  .    "));
    EXPECT_EQ(changes, 1);

    // without AllowNulls Backspace edits the field as usual: the date stays
    f.edit->SetAllowNulls(false);
    // Without AllowNulls the empty state is not permitted, so a control that is empty at that
    // moment takes today's date.
    EXPECT_FALSE(f.edit->IsNullDate()); // switching it off fills the control
    EXPECT_EQ(f.edit->Date(), Date());
    f.edit->SetDate(D(2024, 3, 5));
    // Backspace works on the selected section, so the day is selected first. A day that is only
    // partly typed is not a valid date, and the stored date stays as it was.
    f.edit->Field()->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(f.edit->Field(), Qt::Key_Backspace);
    EXPECT_FALSE(f.edit->IsNullDate());
    EXPECT_EQ(f.edit->Date(), D(2024, 3, 5));
    EXPECT_NE(f.text(), QStringLiteral("  .  .    "));
}

TEST(QLNDateEdit, KeysAndTypingFillAnEmptyControl)
{
    DateForm f;
    f.edit->SetDate(0);
    QTest::keyClick(f.edit->Field(), Qt::Key_Up);
    EXPECT_FALSE(f.edit->IsNullDate());
    EXPECT_NE(f.text(), QStringLiteral("  .  .    "));

    // a typed day starts from today's month and year
    f.edit->SetDate(0);
    // Two digits complete the day section. The 9th exists in every month, so the expected date is
    // valid whenever the test runs.
    QTest::keyClicks(f.edit->Field(), QStringLiteral("09"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(platform::toQDate(f.edit->Date()), QDate(today.year(), today.month(), 9));

    // keys below 32 leave it empty
    f.edit->SetDate(0);
    QTest::keyClick(f.edit->Field(), Qt::Key_Escape);
    EXPECT_TRUE(f.edit->IsNullDate());
}

TEST(QLNDateEdit, SettingZeroWithoutAllowNullsChangesNothing)
{
    DateForm f;
    ExceptionTrap trap;
    f.edit->SetAllowNulls(false);
    // The half adds twelve hours, so the value is noon on 30 November 2023. It lets the checks
    // below see whether a refused zero wiped the time of day as well.
    f.edit->SetDateTime(D(2023, 11, 30) + 0.5);
    int changes = 0;
    f.edit->OnChange = [&](TObject *) { ++changes; };
    EXPECT_NO_THROW(f.edit->SetDate(0));
    EXPECT_NO_THROW(f.edit->SetDateTime(0));
    EXPECT_DOUBLE_EQ(f.edit->DateTime(), D(2023, 11, 30) + 0.5);
    EXPECT_FALSE(f.edit->IsNullDate());
    // A refused zero is silent in three ways: no exception, no change event and no message in the
    // trap.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(trap.messages.isEmpty());
    // with AllowNulls the time of day does not keep a date alive
    f.edit->SetAllowNulls(true);
    f.edit->SetDate(0);
    EXPECT_TRUE(f.edit->IsNullDate());
}

TEST(QLNDateEdit, DropDownAndCloseUpOnAnEmptyControlLeaveToday)
{
    DateForm f;
    f.edit->SetDate(0);
    int drops = 0, closes = 0;
    f.edit->OnDropDown = [&](TObject *) { ++drops; };
    f.edit->OnCloseUp = [&](TObject *) {
        ++closes;
        // By the time the close event fires the control already counts as closed, so a handler may
        // ask for its state.
        EXPECT_FALSE(f.edit->IsDroppedDown());
    };
    // the drop button, as a mouse would open it (keys would fill the control first)
    const TRect b = f.edit->ButtonRect();
    // ButtonRect is measured from the contents area, while mouseClick expects a point in the whole
    // widget, so the frame's offset is added to the middle of the button.
    QTest::mouseClick(f.edit, Qt::LeftButton, {},
                      QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2) + f.edit->contentsRect().topLeft());
    ASSERT_NE(f.edit->DropDownCalendar(), nullptr);
    EXPECT_TRUE(f.edit->IsDroppedDown());
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(DateOf(f.edit->DropDownCalendar()->Date()), Date()); // today preselected
    // The drop-down is closed without choosing a day, yet the control is no longer empty: it keeps
    // the day that was preselected.
    f.edit->CloseDropDown(false);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(f.edit->IsNullDate());
    EXPECT_EQ(f.edit->Date(), Date());
    EXPECT_EQ(f.text(), DateToStr(Date()));

    // choosing a day in it takes that day
    f.edit->SetDate(0);
    QTest::keyClick(f.edit->Field(), Qt::Key_F4);
    TLustrelCalendar *cal = f.edit->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    // Page Down moves the calendar on by one month and Return takes that day and closes it.
    // IncMonth gives the expected date, including a shorter next month: 31 January leads to the
    // last day of February.
    QTest::keyClick(cal, Qt::Key_PageDown);
    QTest::keyClick(cal, Qt::Key_Return);
    EXPECT_EQ(f.edit->DropDownCalendar(), nullptr);
    EXPECT_EQ(f.edit->Date(), IncMonth(Date(), 1));
}

TEST(QLNDateEdit, ParseInput)
{
    DateForm f;
    ExceptionTrap trap;
    f.edit->SetParseInput(true);
    f.edit->SetDate(D(2024, 3, 5));
    // Plays one round of free typing: F2 opens the line edit, the text is put in whole, and Return
    // hands it over. The edit is fetched anew each time, so no pointer outlives a round. A failed
    // ASSERT leaves only the lambda, not the test.
    auto typeFree = [&](const QString &text) {
        QTest::keyClick(f.edit->Field(), Qt::Key_F2);
        QLineEdit *line = f.edit->UserEdit();
        ASSERT_NE(line, nullptr);
        line->setText(text);
        QTest::keyClick(line, Qt::Key_Return);
    };
    // blanks with AllowNulls: empty
    typeFree(QStringLiteral("   "));
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_EQ(f.text(), QStringLiteral("  .  .    "));
    // a date in the locale's order, two-digit year by the window
    typeFree(QStringLiteral("7.8.29"));
    // Day first, as in German: the 7th of August, with 29 read as 2029. Leading zeros are not
    // needed.
    EXPECT_EQ(f.edit->Date(), D(2029, 8, 7));
    // nonsense with AllowNulls: empty, no message
    typeFree(QStringLiteral("gestern"));
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_TRUE(trap.messages.isEmpty());
    // the owner may rewrite or refuse what was typed
    f.edit->OnUserInput = [](TObject *, const QString &text, TDateTime &value, bool &allow) {
        if (text == QStringLiteral("heute"))
            value = Date();
        else if (text == QStringLiteral("2.2.2002"))
            allow = false;
    };
    typeFree(QStringLiteral("heute"));
    EXPECT_EQ(f.edit->Date(), Date());
    typeFree(QStringLiteral("1.1.2001"));
    EXPECT_EQ(f.edit->Date(), D(2001, 1, 1));
    typeFree(QStringLiteral("2.2.2002"));
    // A refusal keeps the previous date. It does not empty the control, even though AllowNulls is
    // on.
    EXPECT_EQ(f.edit->Date(), D(2001, 1, 1));
    // without AllowNulls a bad text is reported, and the date stays
    f.edit->OnUserInput = nullptr;
    f.edit->SetAllowNulls(false);
    // Well formed but not a real day, since February 2024 ends on the 29th. Form alone is
    // therefore not enough to be accepted.
    typeFree(QStringLiteral("31.02.2024"));
    // The trap has been collecting since the start of the test, so a count of 1 also shows that
    // none of the earlier inputs gave a message.
    ASSERT_EQ(trap.messages.size(), 1);
    EXPECT_TRUE(trap.messages[0].contains(QStringLiteral("31.02.2024")));
    EXPECT_EQ(f.edit->Date(), D(2001, 1, 1));
}

TEST(QLNDateEdit, FormatsModesAndHeight)
{
    DateForm f;
    EXPECT_EQ(f.edit->Width(), 186);
    EXPECT_EQ(f.edit->Height(), f.edit->HeightForFont());
    // The requested 60 is ignored. Layout code can set the width, but has to read the height back.
    f.edit->SetHeight(60);
    EXPECT_EQ(f.edit->Height(), f.edit->HeightForFont()); // the height follows the font only
    f.edit->Font()->SetSize(14);
    EXPECT_EQ(f.edit->Height(), f.edit->HeightForFont());
    EXPECT_GT(f.edit->Height(), 21);

    f.edit->SetDate(0);
    // Changing the format makes a new native-style window, so the empty state has to be carried
    // over to it.
    f.edit->SetDateFormat(dfLong);
    EXPECT_TRUE(f.edit->IsNullDate()); // the new window is told again
    // In the long format the German pattern has a dot after the day, so an empty control may show
    // either nothing or that dot.
    EXPECT_TRUE(f.text().trimmed().isEmpty() || f.text().trimmed() == QStringLiteral("."));
    f.edit->SetDate(D(2024, 3, 5));
    EXPECT_TRUE(f.text().contains(QStringLiteral("März"))) << f.text().toStdString();
    f.edit->SetDateMode(dmUpDown);
    // Up-down mode has no drop button, so its rectangle is empty. The date must survive the change
    // of mode.
    EXPECT_TRUE(f.edit->ButtonRect().IsEmpty());
    EXPECT_EQ(f.edit->Date(), D(2024, 3, 5));
}

// The date edit empty and filled, in German and Russian, beside the kit's picker, and the
// drop-down open: qlndateedit_showcase.png and qlndateedit_dropdown.png in the build
// folder, for a person to judge.
TEST(QLNDateEdit, Showcase)
{
    TForm form(nullptr);
    form.SetBounds(40, 40, 460, 200);
    form.SetColor(clBtnFace);
    std::vector<TLustrelCommonCalendar *> all;
    // Places a control on the form and returns it as the common base type, which is why the date
    // edits are cast back below. The casts are valid because the object passed in was created as a
    // TQLNDateEdit in the same expression.
    auto put = [&](TLustrelCommonCalendar *c, int x, int y) {
        c->SetParent(&form);
        c->SetLeft(x);
        c->SetTop(y);
        all.push_back(c);
        return c;
    };
    TQLNDateEdit *empty = nullptr, *filled = nullptr, *ruEmpty = nullptr, *ruFilled = nullptr;
    {
        // The locale holds until the end of this block, so the controls created in it are set up
        // in German. The next block does the same in Russian.
        LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
        empty = static_cast<TQLNDateEdit *>(put(new TQLNDateEdit(&form), 20, 20));
        empty->SetDate(0);
        filled = static_cast<TQLNDateEdit *>(put(new TQLNDateEdit(&form), 230, 20));
        filled->SetDate(D(2025, 1, 15));
        auto *picker = new TLustrelDateTimePicker(&form);
        put(picker, 20, 60);
        picker->SetDate(D(2025, 1, 15));
        auto *longPicker = new TLustrelDateTimePicker(&form);
        put(longPicker, 230, 60);
        longPicker->SetDateFormat(dfLong);
        longPicker->SetWidth(210);
        longPicker->SetDate(D(2025, 1, 15));
        auto *spin = new TLustrelDateTimePicker(&form);
        put(spin, 20, 140);
        spin->SetDateMode(dmUpDown);
        // Shows the disabled look in the same picture.
        spin->SetEnabled(false);
    }
    {
        LocaleScope ru(QLocale(QLocale::Russian, QLocale::Russia));
        ruEmpty = static_cast<TQLNDateEdit *>(put(new TQLNDateEdit(&form), 20, 100));
        ruEmpty->SetDate(0);
        ruFilled = static_cast<TQLNDateEdit *>(put(new TQLNDateEdit(&form), 230, 100));
        ruFilled->SetDateFormat(dfLong);
        ruFilled->SetWidth(210);
        ruFilled->SetDate(D(2025, 2, 24));
    }
    form.Show();
    waitFor([&] { return form.isActiveWindow(); });
    form.Repaint();
    // save returns false if the file can't be written, so the test fails when the picture is
    // missing. How it looks is not checked here.
    EXPECT_TRUE(form.grab().toImage().save(QStringLiteral(QLN_BINARY_DIR "/qlndateedit_showcase.png")));
    EXPECT_EQ(empty->DisplayText(), QStringLiteral("  .  .    "));
    EXPECT_FALSE(ruFilled->DisplayText().trimmed().isEmpty());

    // dropped down: the form with the pop-up laid over it where it shows
    LocaleScope ru(QLocale(QLocale::Russian, QLocale::Russia));
    ruEmpty->SetFocus();
    waitFor([&] { return ruEmpty->Field()->hasFocus(); });
    const TRect b = ruEmpty->ButtonRect();
    QTest::mouseClick(ruEmpty, Qt::LeftButton, {},
                      QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2) + ruEmpty->contentsRect().topLeft());
    TLustrelCalendar *cal = ruEmpty->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    QWidget *popup = cal->window();
    // As wide as the form, but 420 high where the form is 200, which leaves room for the calendar
    // hanging below the edit.
    QImage shot(460, 420, QImage::Format_RGB32);
    shot.fill(Qt::darkGray);
    {
        // The inner block ends the painter before the image is saved; a QImage should not be saved
        // while a painter is still active on it.
        QPainter p(&shot);
        p.drawImage(0, 0, form.grab().toImage());
        // Both positions are in screen coordinates, so their difference is the pop-up's place
        // relative to the form. With the form at (40, 40) and the pop-up at (60, 165) it would be
        // drawn at (20, 125).
        const QPoint at = popup->geometry().topLeft() - form.geometry().topLeft();
        p.drawImage(at, popup->grab().toImage());
    }
    EXPECT_TRUE(shot.save(QStringLiteral(QLN_BINARY_DIR "/qlndateedit_dropdown.png")));
    // Closes the pop-up while the form and its controls still exist.
    ruEmpty->CloseDropDown(false);
}
