// The skinned date-time picker: typing, the drop-down calendar, range, free-text input, frame.

#include "LustrelKit/bDateTimePicker.h"

#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bLabel.h"

#include "kit_test_util.h"
#include "qlntest/scopes.h"

#include "qlnplatform/Forms.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qlntest::LocaleScope;

// A shown form with a focused picker under German settings, where dates read like 05.03.2024. The
// locale is declared first so that it is in force before the form and picker are built and is
// restored after they are gone.
struct PickerForm
{
    LocaleScope locale{QLocale(QLocale::German, QLocale::Germany)};
    TForm form{nullptr};
    TLustrelDateTimePicker *picker = nullptr;

    // The top position can be chosen so that the placement test can put the form near the bottom
    // of the screen.
    explicit PickerForm(int top = 40)
    {
        form.SetBounds(60, top, 320, 120);
        picker = new TLustrelDateTimePicker(&form);
        picker->SetParent(&form);
        picker->SetBounds(20, 20, 186, 21);
        form.Show();
        kittest::waitFor([&] { return form.isActiveWindow(); });
        picker->SetFocus();
        kittest::waitFor([&] { return picker->Field()->hasFocus(); });
    }
    void openWithKeys() { QTest::keyClick(picker->Field(), Qt::Key_Down, Qt::AltModifier); }
    // Dates count in days, so the difference to the first grid date is the cell index: in a grid
    // starting on 26 February 2024, 20 March is cell 23. The contents offset turns client
    // coordinates into the widget coordinates a mouse click needs.
    QPoint cellCentre(TLustrelCalendar *cal, TDateTime d)
    {
        const TRect r = cal->CellRect(int(d - cal->FirstGridDate()));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2) + cal->contentsRect().topLeft();
    }
};

// Gives midnight of the day. The tests add a fraction for the time, such as 0.5 for noon.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

} // namespace

TEST(bDateTimePicker, TypingMovesFromFieldToField)
{
    PickerForm f;
    f.picker->SetDateTime(D(2024, 3, 5) + 0.5);
    EXPECT_EQ(f.picker->Field()->text(), QStringLiteral("05.03.2024"));
    int changes = 0;
    f.picker->OnChange = [&](TObject *) { ++changes; };
    f.picker->Field()->setSelectedSection(QDateTimeEdit::DaySection);
    // Two digits fill the day, so the field moves on to the month. The 4 below moves on at once,
    // since no two-digit month starts with it.
    QTest::keyClicks(f.picker->Field(), QStringLiteral("17"));
    EXPECT_EQ(f.picker->Field()->currentSection(), QDateTimeEdit::MonthSection);
    QTest::keyClicks(f.picker->Field(), QStringLiteral("4"));
    EXPECT_EQ(f.picker->Field()->currentSection(), QDateTimeEdit::YearSection);
    // Typing a date leaves the noon part alone.
    EXPECT_DOUBLE_EQ(f.picker->DateTime(), D(2024, 4, 17) + 0.5);
    // A lower bound, because intermediate values may be reported while digits are typed. Day and
    // month must each count at least once.
    EXPECT_GE(changes, 2);
    // a setting from code is no user change
    changes = 0;
    f.picker->SetDate(D(2020, 1, 1));
    EXPECT_EQ(changes, 0);
    EXPECT_DOUBLE_EQ(f.picker->DateTime(), D(2020, 1, 1) + 0.5);
}

// Opens the calendar several times in turn and follows the date through each way of closing it.
// The 0.25, six in the morning, must survive every pick.
TEST(bDateTimePicker, DropDownPicksADay)
{
    PickerForm f;
    f.picker->SetDateTime(D(2024, 3, 5) + 0.25);
    int drops = 0, closes = 0, changes = 0;
    f.picker->OnDropDown = [&](TObject *) { ++drops; };
    f.picker->OnCloseUp = [&](TObject *) { ++closes; };
    f.picker->OnChange = [&](TObject *) { ++changes; };
    f.openWithKeys();
    TLustrelCalendar *cal = f.picker->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(f.picker->DroppedDown());
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(DateOf(cal->Date()), D(2024, 3, 5));
    EXPECT_TRUE(cal->IsPopup());
    EXPECT_FALSE(cal->Elements().contains(csNone));
    // below the control, left edges together
    const QRect popup = cal->window()->geometry();
    // The row at y = height is the first one under the picker, so the popup touches it without a
    // gap or overlap.
    const QPoint below = f.picker->mapToGlobal(QPoint(0, f.picker->height()));
    EXPECT_EQ(popup.top(), below.y());
    EXPECT_EQ(popup.left(), below.x());

    // One click picks the day and closes the calendar, with a single change event.
    QTest::mouseClick(cal, Qt::LeftButton, {}, f.cellCentre(cal, D(2024, 3, 20)));
    EXPECT_EQ(f.picker->DropDownCalendar(), nullptr);
    EXPECT_FALSE(f.picker->DroppedDown());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(f.picker->DateTime(), D(2024, 3, 20) + 0.25);
    EXPECT_EQ(f.picker->Field()->text(), QStringLiteral("20.03.2024"));

    // Escape leaves the date
    f.openWithKeys();
    // The pointer is null while closed, so it has to be fetched again after each opening.
    cal = f.picker->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    // Moves the calendar's own selection. Escape throws that away, but OnCloseUp still fires.
    QTest::keyClick(cal, Qt::Key_Right);
    QTest::keyClick(cal, Qt::Key_Escape);
    EXPECT_EQ(f.picker->DropDownCalendar(), nullptr);
    EXPECT_EQ(closes, 2);
    EXPECT_DOUBLE_EQ(f.picker->DateTime(), D(2024, 3, 20) + 0.25);

    // keyboard pick: Enter takes the calendar's date
    f.openWithKeys();
    cal = f.picker->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    // Down moves a week ahead, from the 20th to the 27th.
    QTest::keyClick(cal, Qt::Key_Down);
    QTest::keyClick(cal, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(f.picker->DateTime(), D(2024, 3, 27) + 0.25);

    // the calendar colours reach the drop-down
    TMonthCalColors colors;
    colors.BackColor = TColor(0xE0FFFF);
    colors.TextColor = TColor(0x800000);
    // Set while the drop-down is closed; the next calendar opened takes them as its background and
    // font colour.
    f.picker->SetCalColors(colors);
    f.openWithKeys();
    cal = f.picker->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->Color(), TColor(0xE0FFFF));
    EXPECT_EQ(cal->Font()->Color(), TColor(0x800000));
    f.picker->CloseDropDown(false);

    // the drop button toggles it
    const TRect b = f.picker->ButtonRect();
    // ButtonRect is in client coordinates, so the contents offset is added for the click.
    const QPoint button = QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2) + f.picker->contentsRect().topLeft();
    QTest::mouseClick(f.picker, Qt::LeftButton, {}, button);
    EXPECT_NE(f.picker->DropDownCalendar(), nullptr);
    f.picker->CloseDropDown(false);
    EXPECT_EQ(f.picker->DropDownCalendar(), nullptr);
}

TEST(bDateTimePicker, DropDownPlacement)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The form's top goes 100 pixels above the last usable row. The picker sits 20 down and is 21
    // high, which leaves at most about 59 pixels below it, too few for the calendar.
    const QRect work = screen->availableGeometry();
    // near the bottom of the screen it opens above, aligned right when asked
    PickerForm f(work.bottom() - 100);
    f.picker->SetCalAlignment(dtaRight);
    f.openWithKeys();
    TLustrelCalendar *cal = f.picker->DropDownCalendar();
    ASSERT_NE(cal, nullptr);
    const QRect popup = cal->window()->geometry();
    const QPoint top = f.picker->mapToGlobal(QPoint(0, 0));
    // QRect's bottom and right name the last pixel inside, so adding 1 gives the edge that must
    // meet the picker.
    EXPECT_EQ(popup.bottom() + 1, top.y());
    EXPECT_EQ(popup.right() + 1, top.x() + f.picker->width());
    f.picker->CloseDropDown(false);
}

TEST(bDateTimePicker, UpDownTimeAndRange)
{
    PickerForm f;
    f.picker->SetDateMode(dmUpDown);
    // Without a drop button the rectangle is empty, and Alt+Down opens nothing either.
    EXPECT_TRUE(f.picker->ButtonRect().IsEmpty());
    f.openWithKeys();
    EXPECT_EQ(f.picker->DropDownCalendar(), nullptr);
    f.picker->SetDateMode(dmComboBox);
    EXPECT_FALSE(f.picker->ButtonRect().IsEmpty());

    f.picker->SetDateFormat(dfLong);
    f.picker->SetDate(D(2024, 3, 5));
    EXPECT_TRUE(f.picker->Field()->text().contains(QStringLiteral("März"))) << f.picker->Field()->text().toStdString();
    f.picker->SetDateFormat(dfShort);

    f.picker->SetKind(dtkTime);
    // 0.75 of a day is 18:00.
    f.picker->SetDateTime(D(2024, 3, 5) + 0.75);
    EXPECT_EQ(f.picker->Field()->text(), QStringLiteral("18:00"));
    f.picker->SetKind(dtkDate);

    f.picker->SetMinDate(D(2024, 1, 1));
    f.picker->SetMaxDate(D(2024, 12, 31));
    // Dates one day outside either limit throw instead of being moved to the limit. A maximum
    // below the minimum throws too.
    EXPECT_THROW(f.picker->SetDate(D(2023, 12, 31)), EDateTimeError);
    EXPECT_THROW(f.picker->SetDate(D(2025, 1, 1)), EDateTimeError);
    EXPECT_THROW(f.picker->SetMaxDate(D(2023, 1, 1)), EDateTimeError);
    // Also shows that the refused maximum changed nothing: with 1 January 2023 as the limit, this
    // date would have been rejected.
    f.picker->SetDate(D(2024, 6, 1));
    EXPECT_EQ(f.picker->Date(), D(2024, 6, 1));
}

TEST(bDateTimePicker, ParseInputHandsTypedTextToTheOwner)
{
    PickerForm f;
    f.picker->SetDateTime(D(2024, 3, 5));
    f.picker->SetParseInput(true);
    QString seen;
    bool allow = true;
    // The handler gets the picker's own reading of the text and its verdict in allowChange, and
    // may overrule both. It supplies a date for "morgen", which is no date by itself, and
    // otherwise keeps the verdict.
    f.picker->OnUserInput = [&](TObject *, const QString &text, TDateTime &value, bool &allowChange) {
        seen = text;
        if (text == QStringLiteral("morgen"))
            value = D(2024, 3, 6), allowChange = true;
        else
            allowChange = allowChange && allow;
    };
    QTest::keyClick(f.picker->Field(), Qt::Key_F2);
    // A null text means that no free-text input is running.
    ASSERT_FALSE(f.picker->UserText().isNull());
    QLineEdit *line = f.picker->UserEdit();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("7.8.24"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(seen, QStringLiteral("7.8.24"));
    // Read as day, month and two-digit year, so 24 becomes 2024.
    EXPECT_EQ(f.picker->Date(), D(2024, 8, 7));

    // the owner's word wins, and a refusal leaves the date
    for (const char *text : {"morgen", "quatsch"}) {
        QTest::keyClick(f.picker->Field(), Qt::Key_F2);
        line = f.picker->UserEdit();
        ASSERT_NE(line, nullptr);
        line->setText(QString::fromLatin1(text));
        QTest::keyClick(line, Qt::Key_Return);
    }
    EXPECT_EQ(seen, QStringLiteral("quatsch"));
    // The date is the one given for "morgen". "quatsch" came later but was not allowed, so it left
    // that date in place.
    EXPECT_EQ(f.picker->Date(), D(2024, 3, 6));
    // Escape drops the typed text
    QTest::keyClick(f.picker->Field(), Qt::Key_F2);
    line = f.picker->UserEdit();
    ASSERT_NE(line, nullptr);
    // Emptied first, so that an empty string afterwards proves the handler was not called.
    seen.clear();
    line->setText(QStringLiteral("1.1.2000"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(f.picker->Date(), D(2024, 3, 6));
}

TEST(bDateTimePicker, FrameAndButtonPixels)
{
    PickerForm f;
    const QImage img = kittest::shot(f.picker);
    const TRect b = f.picker->ButtonRect();
    const int L = b.Left + 1 + 2, T = b.Top + 1 + 1; // widget coordinates of the separator top
    EXPECT_EQ(kittest::pixel(img, L, T + 3), TColor(0xCCCCCC));
    EXPECT_EQ(kittest::pixel(img, L + 8, T + 6), TColor(0xAAAAAA)); // inside the triangle
    // Eleven rows down lies below the triangle, where the picker's own colour shows.
    EXPECT_EQ(kittest::pixel(img, L + 8, T + 11), f.picker->Color());
    f.picker->SetEnabled(false);
    f.picker->Repaint();
    // Needs a new picture, as img still holds the enabled state. The triangle turns from 0xAAAAAA
    // to the lighter 0xCCCCCC.
    EXPECT_EQ(kittest::pixel(kittest::shot(f.picker), L + 8, T + 6), TColor(0xCCCCCC));
}

TEST(bDateTimePicker, AccessibleRolesNamesAndValues)
{
    // Installed before the first interface is asked for, so that the kit's own roles and names are
    // the ones found.
    kit::installAccessibility();
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    TForm form(nullptr);
    form.SetBounds(40, 40, 500, 300);
    auto *label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 12, 60, 14);
    // The label is not linked to the picker in code. It ends 10 pixels left of it, and the test
    // expects its caption, without the ampersand, as the picker's accessible name.
    label->SetCaption(QStringLiteral("&Geburtstag:"));
    auto *picker = new TLustrelDateTimePicker(&form);
    picker->SetParent(&form);
    picker->SetBounds(80, 10, 186, 21);
    picker->SetDate(D(2024, 3, 5));
    auto *cal = new TLustrelCalendar(&form);
    cal->SetParent(&form);
    cal->SetBounds(10, 60, 0, 0);
    cal->SetDate(D(2024, 3, 5));
    form.Show();
    kittest::waitFor([&] { return form.isVisible(); });

    QAccessibleInterface *pi = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->role(), QAccessible::ComboBox);
    EXPECT_EQ(pi->text(QAccessible::Name), QStringLiteral("Geburtstag:"));
    EXPECT_EQ(pi->text(QAccessible::Value), QStringLiteral("05.03.2024"));
    EXPECT_TRUE(pi->state().hasPopup);
    QAccessibleInterface *ci = QAccessible::queryAccessibleInterface(cal);
    ASSERT_NE(ci, nullptr);
    // The label is not used here; the calendar answers with a fixed name.
    EXPECT_EQ(ci->text(QAccessible::Name), QStringLiteral("Calendar"));
    EXPECT_EQ(ci->text(QAccessible::Value), QStringLiteral("Dienstag, 5. März 2024"));
    // Zero stands for no date. The interface fetched earlier reports the new value, so it reads
    // the control when asked and keeps no copy.
    cal->SetDate(0);
    EXPECT_EQ(ci->text(QAccessible::Value), QStringLiteral("None"));
}
