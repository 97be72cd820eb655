// The calendar edit: its mask, reading what was typed, leaving it, and the drop-down.

#include "LustrelKit/bCalendarEdit.h"

#include "kit_test_util.h"
#include "qlntest/scopes.h"

#include "LustrelKit/bButtons.h"

#include "qlnplatform/Forms.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using qlntest::ExceptionTrap;
using qlntest::LocaleScope;

// Shared form for the tests: the calendar edit, a plain edit and a Cancel button to leave to. It
// is built afresh in each test, shown, and handed over with the focus already in the calendar
// edit's inner editor.
struct EditForm
{
    // Must stay the first member: members are built in this order, so the locale is in force
    // before the calendar edit takes its mask from it, and it is put back only after the form has
    // gone.
    LocaleScope locale;
    TForm form{nullptr};
    TLustrelCalendarEdit *edit = nullptr;
    TLustrelEdit *other = nullptr;
    TLustrelButton *cancel = nullptr;

    explicit EditForm(const QLocale &l = QLocale(QLocale::German, QLocale::Germany)) : locale(l)
    {
        form.SetBounds(60, 60, 360, 260);
        edit = new TLustrelCalendarEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(10, 10, 150, 21);
        other = new TLustrelEdit(&form);
        other->SetParent(&form);
        other->SetBounds(10, 50, 150, 21);
        cancel = new TLustrelButton(&form);
        cancel->SetParent(&form);
        cancel->SetBounds(10, 90, 75, 25);
        cancel->SetCaption(QStringLiteral("Cancel"));
        cancel->SetCancel(true);
        form.Show();
        // The window has to be active before focusEdit, since a widget in an inactive window does
        // not get the keyboard focus.
        kittest::waitFor([&] { return form.isActiveWindow(); });
        focusEdit();
    }
    void focusEdit()
    {
        edit->SetFocus();
        kittest::waitFor([&] { return edit->Editor()->hasFocus(); });
    }
    // Types like a user into the masked field. Delete on the full selection leaves only the mask's
    // blanks and separators, and the cursor goes to 0 so that digits fill from the left. The mask
    // supplies the separators: "05032024" becomes 05.03.2024. An empty text just clears the field.
    void type(const QString &text)
    {
        edit->Editor()->selectAll();
        QTest::keyClick(edit->Editor(), Qt::Key_Delete);
        edit->Editor()->setCursorPosition(0);
        QTest::keyClicks(edit->Editor(), text);
    }
    // Moves the focus away and waits until the editor has lost it, then runs pending events so
    // that what the exit set off can be checked by the caller.
    void leaveTo(TWinControl *target)
    {
        target->SetFocus();
        kittest::waitFor([&] { return !edit->Editor()->hasFocus(); });
        QCoreApplication::processEvents();
    }
    // Runs fn on the open drop-down's calendar, then opens it and waits for it to close.
    void whileDropped(const std::function<void(TLustrelCalendar *)> &fn)
    {
        // Queued before the opening because DoDropDown returns only after the drop-down has
        // closed. The timer fires inside that wait, which is the one moment when fn can reach the
        // calendar. So fn has to end the drop-down itself, by a pick or Escape.
        QTimer::singleShot(0, &form, [this, fn] {
            kittest::waitFor([&] { return edit->DropDownCalendar() != nullptr; });
            if (TLustrelCalendar *cal = edit->DropDownCalendar())
                fn(cal);
        });
        edit->DoDropDown();
    }
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Middle of a calendar rectangle as a click position. The calendar's rectangles count from its
// contents area and mouseClick from the widget's corner, so the contents offset is added.
QPoint centre(TLustrelCalendar *cal, const TRect &r)
{
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2) + cal->contentsRect().topLeft();
}

} // namespace

TEST(bCalendarEdit, MaskFromTheShortDateFormat)
{
    struct Case
    {
        const char *format, *mask;
    };
    // Day and month get one position for a single letter and two for a double one, while the year
    // gets four whether the format has two, three or four letters. Quoted text goes into the mask
    // without its quotes.
    const Case cases[] = {
        {"d/M/yy", "!9/9/9999;1; "},
        {"dd.MM.yyyy", "!99.99.9999;1; "},
        {"dd.MM.yy", "!99.99.9999;1; "},
        {"yyyy-MM-dd", "!9999-99-99;1; "},
        {"dd.MM.yyy", "!99.99.9999;1; "},
        {"d.M.yyyy 'г.'", "!9.9.9999 г.;1; "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLustrelCalendarEdit::MaskForFormat(QString::fromUtf8(c.format)), QString::fromUtf8(c.mask))
            << c.format;
    // "d/M/yy": one digit position each for day and month, four for the year
    const kit::EditMask m(TLustrelCalendarEdit::MaskForFormat(QStringLiteral("d/M/yy")));
    // Counts editable positions between separators. Each fixed character moves on to the next
    // part, so this fits only a format with two single-character separators: "9/9/9999" gives 1, 1
    // and 4.
    int digits[3] = {0, 0, 0}, part = 0;
    for (int i = 0; i < m.Length(); ++i) {
        if (m.IsEditPos(i))
            ++digits[part];
        else
            ++part;
    }
    EXPECT_EQ(digits[0], 1);
    EXPECT_EQ(digits[1], 1);
    EXPECT_EQ(digits[2], 4);

    EditForm f;
    EXPECT_EQ(f.edit->EditMask(), QStringLiteral("!99.99.9999;1; "));
    EXPECT_TRUE(f.edit->DropButtonVisible());
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_EQ(f.edit->CaptionClearBtn(), QStringLiteral("None"));
    EXPECT_EQ(f.edit->CaptionTodayBtn(), QStringLiteral("Today"));
}

TEST(bCalendarEdit, DateAndText)
{
    EditForm f;
    f.edit->SetDate(D(2024, 3, 5));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("05.03.2024"));
    // Zero is the null date. The text then shows the bare mask, with blanks in the digit places
    // and the dots still there.
    f.edit->SetDate(0);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("  .  .    "));
    // IsNullDate and AllowNulls store, the text stays until the edit is left
    f.edit->SetIsNullDate(false);
    // Taking the null state away from an empty edit stores today's date.
    EXPECT_EQ(f.edit->Date(), Date());
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("  .  .    "));
    f.edit->SetDate(D(2024, 3, 5));
    f.edit->SetIsNullDate(false); // a date that is there stays
    EXPECT_EQ(f.edit->Date(), D(2024, 3, 5));
    f.edit->SetAllowNulls(true);
    // With nulls allowed this does set the stored date to 0, yet the text still reads 05.03.2024,
    // so date and text differ until the edit is left.
    f.edit->SetIsNullDate(true);
    EXPECT_EQ(f.edit->Date(), 0);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("05.03.2024"));
}

TEST(bCalendarEdit, EnterReadsTheText)
{
    EditForm f;
    ExceptionTrap trap;
    struct Case
    {
        const char *typed;
        TDateTime expect; // 0: refused with the message
    };
    // The third and second rows sit on both sides of the century split: 24 is read as 2024, 30 as
    // 1930. 2024 is a leap year, so 29 February is taken where 31 February is refused.
    const Case cases[] = {
        {"05032024", D(2024, 3, 5)},
        {"050324", D(2024, 3, 5)},   // two-digit years: 00..29 are this century
        {"050330", D(1930, 3, 5)},
        {"0503", 0},                 // day and month without a year
        {"31022024", 0},             // no such day
        {"29022024", D(2024, 2, 29)},
    };
    for (const Case &c : cases) {
        trap.messages.clear();
        // A start date that no row expects, so an entry that was not taken shows up as 1 January
        // 2000 in the comparison.
        f.edit->SetDate(D(2000, 1, 1));
        f.type(QString::fromLatin1(c.typed));
        QTest::keyClick(f.edit->Editor(), Qt::Key_Return);
        if (c.expect != 0) {
            EXPECT_EQ(f.edit->Date(), c.expect) << c.typed;
            EXPECT_TRUE(trap.messages.isEmpty()) << c.typed;
        } else {
            // ASSERT rather than EXPECT, because the next check reads the first message and must
            // not run on an empty list.
            ASSERT_EQ(trap.messages.size(), 1) << c.typed;
            EXPECT_EQ(trap.messages[0],
                      QStringLiteral("ECalendarException: Invalid date or invalid date format."));
            EXPECT_TRUE(f.edit->Editor()->hasFocus());
        }
    }
    // The custom text replaces only the wording; the exception class in front of it stays the
    // same.
    f.edit->SetInvalidDateMessage(QStringLiteral("Kein Datum."));
    trap.messages.clear();
    f.type(QStringLiteral("0503"));
    QTest::keyClick(f.edit->Editor(), Qt::Key_Return);
    ASSERT_EQ(trap.messages.size(), 1);
    EXPECT_EQ(trap.messages[0], QStringLiteral("ECalendarException: Kein Datum."));
}

TEST(bCalendarEdit, LeavingTowardsCancelIsSilent)
{
    EditForm f;
    ExceptionTrap trap;
    f.type(QStringLiteral("31022024"));
    // The target's Cancel property makes the difference: the impossible date is dropped without a
    // message. With no default date set, the edit ends up null and its text blank.
    f.leaveTo(f.cancel);
    EXPECT_TRUE(trap.messages.isEmpty());
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("  .  .    "));

    // With a default date the dropped text is replaced by that date, in the stored value and in
    // the display.
    f.edit->SetDefaultDate(D(2020, 6, 1));
    f.focusEdit();
    f.type(QStringLiteral("31022024"));
    f.leaveTo(f.cancel);
    EXPECT_TRUE(trap.messages.isEmpty());
    EXPECT_EQ(f.edit->Date(), D(2020, 6, 1));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("01.06.2020"));

    // towards any other control the same text is refused and the focus comes back
    f.focusEdit();
    f.type(QStringLiteral("31022024"));
    f.leaveTo(f.other);
    ASSERT_EQ(trap.messages.size(), 1);
    // leaveTo has already seen the focus go, and it may return later than that, so this waits for
    // it instead of checking once.
    EXPECT_TRUE(kittest::waitFor([&] { return f.edit->Editor()->hasFocus(); }));
}

TEST(bCalendarEdit, EmptyTextOnExit)
{
    struct Case
    {
        bool allowNulls;
        TDateTime defaultDate;
        TDateTime expect;
    };
    // Shows which value wins for an emptied field. Allowed nulls come first, so the last row gives
    // 0 in spite of its default date; next comes the default date, and with neither it is today.
    const Case cases[] = {
        {false, 0, Date()},
        {false, D(2021, 2, 3), D(2021, 2, 3)},
        {true, D(2021, 2, 3), 0},
    };
    for (const Case &c : cases) {
        EditForm f;
        ExceptionTrap trap;
        f.edit->SetAllowNulls(c.allowNulls);
        f.edit->SetDefaultDate(c.defaultDate);
        // Starts from a date that is none of the expected results, so keeping the old value would
        // fail.
        f.edit->SetDate(D(2024, 3, 5));
        f.type(QString());
        EXPECT_EQ(f.edit->EditText(), QStringLiteral("  .  .    "));
        f.leaveTo(f.other);
        EXPECT_EQ(f.edit->Date(), c.expect) << c.allowNulls;
        EXPECT_TRUE(trap.messages.isEmpty());
    }
}

TEST(bCalendarEdit, PartsFollowTheFormatOrder)
{
    // month first: what is shown is read back as the same date
    EditForm f(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(f.edit->EditMask(), QStringLiteral("!9/9/9999;1; "));
    f.edit->SetDate(D(2024, 3, 5));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("3/5/2024"));
    // Leaving reads the text again without any typing. Read day first, 3/5/2024 would turn into 3
    // May.
    f.leaveTo(f.other);
    EXPECT_EQ(f.edit->Date(), D(2024, 3, 5));
    f.focusEdit();
    // Month and day have one position each here, so the digits fall into 4/9/2024, which is 9
    // April and not 4 September.
    f.type(QStringLiteral("492024"));
    QTest::keyClick(f.edit->Editor(), Qt::Key_Return);
    EXPECT_EQ(f.edit->Date(), D(2024, 4, 9));
}

TEST(bCalendarEdit, DropDown)
{
    EditForm f;
    ExceptionTrap trap;
    f.edit->SetDate(D(2024, 3, 5));
    int drops = 0, closes = 0, exits = 0;
    f.edit->OnDropDown = [&](TObject *) { ++drops; };
    f.edit->OnCloseUp = [&](TObject *) { ++closes; };
    f.edit->OnExit = [&](TObject *) { ++exits; };
    f.edit->SetCaptionClearBtn(QStringLiteral("Leeren"));

    // None empties date and text
    f.whileDropped([&](TLustrelCalendar *cal) {
        // The calendar takes its start date and the caption of its None button from the edit;
        // DateOf drops any time of day before the comparison.
        EXPECT_TRUE(cal->IsPopup());
        EXPECT_EQ(cal->TextNone(), QStringLiteral("Leeren"));
        EXPECT_EQ(DateOf(cal->Date()), D(2024, 3, 5));
        QTest::mouseClick(cal, Qt::LeftButton, {}, centre(cal, cal->NoneButtonRect()));
    });
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("  .  .    "));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(exits, 0); // the edit's exit event is off meanwhile

    // an empty edit opens on today; a day click takes that day
    f.whileDropped([&](TLustrelCalendar *cal) {
        EXPECT_EQ(DateOf(cal->Date()), Date());
        // Brings July 2024 into the grid first. A cell's index is its distance in days from the
        // first date shown, so in a grid starting on 1 July the 10th would be cell 9.
        cal->SetDate(D(2024, 7, 1));
        const TRect cell = cal->CellRect(int(D(2024, 7, 10) - cal->FirstGridDate()));
        QTest::mouseClick(cal, Qt::LeftButton, {}, centre(cal, cell));
    });
    EXPECT_EQ(f.edit->Date(), D(2024, 7, 10));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("10.07.2024"));
    // After a pick the whole text is selected, so the next key typed replaces it.
    EXPECT_EQ(f.edit->Editor()->selectedText(), f.edit->EditText());

    // Escape leaves the date; the typed text was read silently first
    f.type(QStringLiteral("31022024"));
    f.whileDropped([&](TLustrelCalendar *cal) { QTest::keyClick(cal, Qt::Key_Escape); });
    EXPECT_TRUE(f.edit->IsNullDate());
    EXPECT_TRUE(trap.messages.isEmpty());
    // and the next exit is silent too
    f.type(QStringLiteral("31022024"));
    f.leaveTo(f.other);
    EXPECT_TRUE(trap.messages.isEmpty());

    // the edit going while its drop-down shows ends the drop-down
    {
        auto *doomed = new TLustrelCalendarEdit(&f.form);
        doomed->SetParent(&f.form);
        doomed->SetBounds(200, 10, 120, 21);
        // deleteLater is handled by the event loop that runs while the drop-down is open, so the
        // edit dies before DoDropDown has returned. Afterwards only the QPointer may be asked,
        // since doomed no longer points to a live object.
        QTimer::singleShot(0, &f.form, [&] {
            kittest::waitFor([&] { return doomed->DropDownCalendar() != nullptr; });
            doomed->deleteLater();
        });
        QPointer<TLustrelCalendarEdit> watch(doomed);
        doomed->DoDropDown();
        EXPECT_TRUE(kittest::waitFor([&] { return watch.isNull(); }));
    }

    // read-only: nothing opens
    f.edit->SetReadOnly(true);
    drops = 0;
    // No timer is needed to close anything here: the call returns at once, and the unchanged
    // counter shows that OnDropDown was not fired.
    f.edit->DoDropDown();
    EXPECT_EQ(drops, 0);
}

// The calendar edit dropped down, Russian captions: calendaredit_dropdown.png in the build
// folder for a person to judge.
TEST(bCalendarEdit, ShowcaseDroppedDown)
{
    EditForm f(QLocale(QLocale::Russian, QLocale::Russia));
    f.form.SetColor(clBtnFace);
    f.edit->SetCaptionTodayBtn(QStringLiteral("Сегодня"));
    f.edit->SetCaptionClearBtn(QStringLiteral("Очистить"));
    f.edit->SetDate(D(2025, 3, 8));
    QImage shot;
    f.whileDropped([&](TLustrelCalendar *cal) {
        QWidget *popup = cal->window();
        // The extra 200 pixels below the form leave room for the calendar, which is a window of
        // its own and so is missing from the form's grab. It is drawn at its screen offset from
        // the form.
        shot = QImage(f.form.width(), f.form.height() + 200, QImage::Format_RGB32);
        shot.fill(Qt::darkGray);
        QPainter p(&shot);
        p.drawImage(0, 0, f.form.grab().toImage());
        p.drawImage(popup->geometry().topLeft() - f.form.geometry().topLeft(), popup->grab().toImage());
        p.end();
        // Without this the drop-down would stay open and DoDropDown would not return. Escape also
        // keeps the date, as checked at the end.
        QTest::keyClick(cal, Qt::Key_Escape);
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(QLN_BINARY_DIR "/calendaredit_dropdown.png")));
    EXPECT_EQ(f.edit->Date(), D(2025, 3, 8));
}
