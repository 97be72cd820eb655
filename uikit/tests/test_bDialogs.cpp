// The message window: layout arithmetic, button roles, countdown, keys and mouse, text copy.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDialogs.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bSpecialButtons.h"

#include "qlntest/child_process.h"
#include "kit_test_util.h"

#include "qlnplatform/Forms.h"

#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a message form from a button set without running it. The defaults give a custom type with
// no countdown and no check box, centred on the screen. The help context is 0, so a test that
// needs one has to call bCreateDSAMessageForm itself.
std::unique_ptr<TDSAMessageForm> makeForm(const QString &msg, TMsgDlgButtons buttons,
                                          int timeout = 0, const QString &check = QString(),
                                          TMsgDlgType type = mtCustom,
                                          TDlgCenterKind center = dckScreen)
{
    // Passing mbDefault twice leaves the choice of the default and cancel buttons to the automatic
    // rules.
    const kit::MsgDlgArrays a = kit::msgDlgArrays(buttons, mbDefault, mbDefault, mbHelp);
    // The creator returns a raw pointer; the unique_ptr takes it over, so the window is freed when
    // the test ends or assigns a new form.
    return std::unique_ptr<TDSAMessageForm>(bCreateDSAMessageForm(
        kit::msgDlgTypeTitle(type), msg, kit::msgDlgTypeIcon(type), a.captions, a.results, 0,
        check, center, timeout, a.defaultIndex, a.cancelIndex, a.helpIndex));
}

// Finds buttons by their component names, Button0, Button1 and so on. Past the last button the
// result is null, which the loops below use as their end condition.
TLustrelButton *button(TDSAMessageForm *f, int i)
{
    return dynamic_cast<TLustrelButton *>(f->FindComponent(QStringLiteral("Button%1").arg(i)));
}

// Runs fn inside the form's modal loop and answers the modal result.
int runModal(TDSAMessageForm *f, const std::function<void()> &fn)
{
    // The zero-delay timer is queued before ShowModal blocks and fires once the modal loop handles
    // events. With the form as context, the call is dropped if the form is gone by then.
    QTimer::singleShot(0, f, [fn] { fn(); });
    // Returns only after something sets a modal result: fn itself, a pressed button or the
    // countdown. An fn that relies on none of these would leave the test waiting here.
    return f->ShowModal();
}

} // namespace

TEST(bDialogs, OneLineOkMessageIsFourHundredWideWithTheRightAlignedButton)
{
    auto f = makeForm(QStringLiteral("Saved."), TMsgDlgButtons{mbOK});
    // The metrics belong to the form created last, so they must be fetched before another form is
    // built.
    const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    // One short word comes nowhere near this width, so 400 acts as the lower limit.
    EXPECT_EQ(f->ClientWidth(), 400);
    ASSERT_NE(button(f.get(), 0), nullptr);
    EXPECT_EQ(button(f.get(), 1), nullptr);
    EXPECT_EQ(button(f.get(), 0)->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(button(f.get(), 0)->ModalResult(), mrOk);
    // Measures from the average character.
    EXPECT_EQ(m.hMargin, MulDiv(8, m.charWidth, 4));
    // Margins and sizes scale with the font: horizontal ones in quarters of the average character
    // width, vertical ones in eighths of its height. With a 6 x 13 character the margin is 8 * 6 /
    // 4 = 12, the spacing 10 * 13 / 8 = 16 and the button height 15 * 13 / 8 = 24, rounded to
    // whole pixels.
    EXPECT_EQ(m.vSpacing, MulDiv(10, m.charHeight, 8));
    EXPECT_EQ(m.buttonHeight, MulDiv(15, m.charHeight, 8));
    const TLustrelButton *ok = button(f.get(), 0);
    // The button's right edge stays 2 pixels inside the margin. With a button width of 75 and a
    // margin of 12, Left would be 400 - 75 - 12 - 2 = 311.
    EXPECT_EQ(ok->Left(), 400 - m.buttonWidth - m.hMargin - 2);
    EXPECT_EQ(ok->Top(), m.iconTextHeight + m.vMargin + m.vSpacing + 11);
    EXPECT_EQ(ok->Width(), m.buttonWidth);
    // The 6 pixels at the end are added to the height after the window has been placed, which
    // matters for the vertical centring checked further down.
    EXPECT_EQ(f->ClientHeight(),
              m.iconTextHeight + m.buttonHeight + m.vSpacing + 2 * m.vMargin + 6);
    // No picture for a custom message: the text starts at the margin.
    EXPECT_EQ(f->FindComponent(QStringLiteral("Image")), nullptr);
    auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Left(), m.hMargin);
    EXPECT_EQ(msg->Top(), m.vMargin);
    // A custom type brings no title of its own, so the application's title stands in.
    EXPECT_EQ(f->Caption(), Application->Title());
}

TEST(bDialogs, LongTextWrapsAtHalfTheScreenAndPictureShiftsIt)
{
    // A thousand characters are enough to pass the width limit and force wrapping.
    const QString longText = QString(QStringLiteral("word ")).repeated(200);
    auto f = makeForm(longText, mbYesNoCancel, 0, QString(), mtWarning);
    const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_LE(m.textWidth, half);
    // More than three character heights proves that the text really broke into several lines and
    // was not just clipped.
    EXPECT_GT(m.textHeight, m.charHeight * 3);
    auto *image = dynamic_cast<TControl *>(f->FindComponent(QStringLiteral("Image")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Left(), m.hMargin);
    EXPECT_EQ(image->Width(), 32);
    auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
    // The picture is 32 pixels wide, so the text moves right by that plus one horizontal spacing.
    EXPECT_EQ(msg->Left(), m.hMargin + 32 + m.hSpacing);
    // The wrapped text is wider than the lower limit, so here the width follows from picture, text
    // and the two margins.
    EXPECT_EQ(f->ClientWidth(), m.iconTextWidth + 2 * m.hMargin);
    EXPECT_EQ(f->Caption(), QStringLiteral("Warning"));
    // Buttons left to right with their spacing.
    EXPECT_EQ(button(f.get(), 1)->Left(), button(f.get(), 0)->Left() + m.buttonWidth + m.buttonSpacing);
    // Several buttons form a right-aligned group: the last one ends at the same edge as a single
    // button would.
    EXPECT_EQ(button(f.get(), 2)->Left() + m.buttonWidth, f->ClientWidth() - m.hMargin - 2);
}

TEST(bDialogs, RightToLeftMirrorsTheWholeWindow)
{
    // Checks one mirrored window. It reads the metrics of the form created last, so it has to run
    // right after makeForm and before the next form.
    auto check = [](TDSAMessageForm *f) {
        const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
        const int cw = f->ClientWidth();
        auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
        auto *image = dynamic_cast<TControl *>(f->FindComponent(QStringLiteral("Image")));
        ASSERT_NE(msg, nullptr);
        ASSERT_NE(image, nullptr);
        // Where the text would start in a left-to-right window. Mirroring maps a left edge to
        // client width minus left minus the control's own width, as the next check does.
        const int left = m.iconTextWidth - m.textWidth + m.hMargin;
        EXPECT_EQ(msg->Left(), cw - left - m.textWidth);
        EXPECT_EQ(msg->Alignment(), taRightJustify);
        // picture on the right, at the mirrored margin
        EXPECT_EQ(image->Left() + image->Width(), cw - m.hMargin);
        EXPECT_GT(image->Left(), msg->Left());
        // buttons in reversed order from the left margin's mirror
        EXPECT_EQ(button(f, 0)->Left(), m.hMargin + 2 + 2 * (m.buttonWidth + m.buttonSpacing));
        // Button 2 is now the leftmost and button 0 the rightmost. With width 75, spacing 6 and
        // margin 12 they start at 14 and at 14 + 2 * 81 = 176.
        EXPECT_EQ(button(f, 2)->Left(), m.hMargin + 2);
        EXPECT_GT(button(f, 0)->Left(), button(f, 1)->Left());
        // the box and the countdown line on the right side too
        auto *box = dynamic_cast<TControl *>(f->FindComponent(QStringLiteral("DontShowAgain")));
        ASSERT_NE(box, nullptr);
        // The box lines up with the start of the text, not with the picture, so its right edge
        // keeps the picture width and the spacing free.
        EXPECT_EQ(box->Left() + box->Width(), cw - (m.hMargin + 32 + m.hSpacing));
        auto *countdown = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Countdown")));
        ASSERT_NE(countdown, nullptr);
        EXPECT_EQ(countdown->Alignment(), taRightJustify);
        EXPECT_EQ(f->layoutDirection(), Qt::RightToLeft);
    };
    // a right-to-left application
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    auto f = makeForm(QStringLiteral("Short"), mbYesNoCancel, 5, QStringLiteral("&Don't ask"), mtWarning);
    // The direction is a global setting, so it is put back before the checks. The window must have
    // taken its direction at creation and keep it.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    check(f.get());
    // a right-to-left message in a left-to-right application
    f = makeForm(QString::fromUtf8("\u05e9\u05de\u05d5\u05e8 \u05d0\u05ea \u05d4\u05e9\u05d9\u05e0\u05d5\u05d9\u05d9\u05dd?"),
                 mbYesNoCancel, 5, QStringLiteral("&Don't ask"), mtWarning);
    // Here the application runs left to right and the Hebrew message alone turns the window round.
    check(f.get());
    // a left-to-right one stays as it is
    f = makeForm(QStringLiteral("Short"), mbYesNoCancel, 0, QString(), mtWarning);
    EXPECT_EQ(f->layoutDirection(), Qt::LeftToRight);
    // With Latin text the order is the normal one again, so nothing has stuck from the mirrored
    // forms.
    EXPECT_LT(button(f.get(), 0)->Left(), button(f.get(), 1)->Left());
}

// Without explicit choices, the buttons in the set decide which one answers Enter and which one
// Escape.
TEST(bDialogs, AutomaticDefaultAndCancelRoles)
{
    struct Case
    {
        // An index of -1 in the table means that no button has that role.
        TMsgDlgButtons buttons;
        int defaultIndex;
        int cancelIndex;
    };
    // A lone OK takes both roles. A lone Cancel beside Help is the cancel button but not the
    // default, so Enter has no default button there.
    const Case cases[] = {
        {TMsgDlgButtons{mbOK, mbCancel}, 0, 1},
        {mbYesNo, 0, 1},
        {mbYesNoCancel, 0, 2},
        {TMsgDlgButtons{mbOK}, 0, 0},
        {mbAbortRetryIgnore, 1, -1}, // Retry is the default, no cancel button
        {TMsgDlgButtons{mbCancel, mbHelp}, -1, 0},
    };
    for (const Case &c : cases) {
        auto f = makeForm(QStringLiteral("?"), c.buttons);
        // The condition fetches the button and ends the loop on null, so each existing button is
        // compared with both expected indexes.
        for (int i = 0; TLustrelButton *b = button(f.get(), i); ++i) {
            EXPECT_EQ(b->Default(), i == c.defaultIndex) << i;
            EXPECT_EQ(b->Cancel(), i == c.cancelIndex) << i;
        }
    }
    // The set is written as Help, No, Yes but comes out as Yes, No, Help: the order is fixed by
    // the kit and not by the caller.
    const kit::MsgDlgArrays a = kit::msgDlgArrays(TMsgDlgButtons{mbHelp, mbNo, mbYes}, mbDefault,
                                                  mbDefault, mbHelp);
    EXPECT_EQ(a.captions, (QStringList{"&Yes", "&No", "&Help"}));
    // Help carries the result 0, which does not close a modal form.
    EXPECT_EQ(a.results, (QList<int>{mrYes, mrNo, 0}));
    EXPECT_EQ(a.helpIndex, 2);
}

TEST(bDialogs, EnterAndEscapePressTheirButtons)
{
    auto f = makeForm(QStringLiteral("Continue?"), mbYesNo);
    // Escape goes to the form itself. In a Yes/No window No is the cancel button, so the answer is
    // mrNo.
    EXPECT_EQ(runModal(f.get(), [&] { QTest::keyClick(f.get(), Qt::Key_Escape); }), mrNo);
    f = makeForm(QStringLiteral("Continue?"), mbYesNo);
    // Return goes to the focused widget if there is one, and to the form otherwise; on either way
    // it has to end in Yes.
    EXPECT_EQ(runModal(f.get(), [&] {
                  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                              : static_cast<QWidget *>(f.get()),
                                  Qt::Key_Return);
              }),
              mrYes);
}

TEST(bDialogs, CountdownReadsDownAndPressesTheDefaultButton)
{
    auto f = makeForm(QStringLiteral("Closing soon"), mbOKCancel, 5);
    QStringList seen;
    // The ticks are made by hand, so the test takes no real seconds. The caption is read before
    // each tick: it shows 5 first and 1 last, and the fifth tick presses OK. The label is tested
    // on each round because it may vanish when the countdown ends.
    const int result = runModal(f.get(), [&] {
        EXPECT_TRUE(f->CountdownRunning());
        for (int i = 0; i < 5 && f->CountdownLabel(); ++i) {
            seen << f->CountdownLabel()->Caption();
            f->TimerEvent();
        }
    });
    EXPECT_EQ(result, mrOk);
    // The last line also checks the singular form, "1 second".
    EXPECT_EQ(seen, (QStringList{"This dialog is closing in 5 seconds.",
                                 "This dialog is closing in 4 seconds.",
                                 "This dialog is closing in 3 seconds.",
                                 "This dialog is closing in 2 seconds.",
                                 "This dialog is closing in 1 second."}));
}

TEST(bDialogs, CountdownLayoutAndNegativeTimeout)
{
    auto f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 3);
    kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    auto *label = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Countdown")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Top(), m.iconTextHeight + 2 * m.vSpacing + m.buttonHeight);
    // Compared with the plain window, the countdown line adds 13 pixels to the height.
    EXPECT_EQ(f->ClientHeight(),
              m.iconTextHeight + m.buttonHeight + m.vSpacing + 2 * m.vMargin + 13 + 6);

    // A negative timeout closes without a line: Cancel is the only button, no default.
    f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbCancel}, -2);
    EXPECT_EQ(f->FindComponent(QStringLiteral("Countdown")), nullptr);
    // The sign only hides the line; the stored timeout is the absolute value, so -2 counts two
    // seconds.
    EXPECT_EQ(f->Timeout(), 2);
    // Two ticks use up the two seconds. With no default button in the window, Cancel is pressed in
    // its place.
    const int result = runModal(f.get(), [&] {
        EXPECT_TRUE(f->CountdownRunning());
        f->TimerEvent();
        f->TimerEvent();
    });
    EXPECT_EQ(result, mrCancel);
}

// The one test that lets the window's own timer run in real time.
TEST(bDialogs, RealTimerClosesTheWindow)
{
    auto f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 1);
    QElapsedTimer t;
    t.start();
    // If the countdown never fired, this would answer mrAbort after five seconds, so the test
    // fails and does not hang.
    QTimer::singleShot(5000, f.get(), [&] { f->SetModalResult(mrAbort); }); // bound
    EXPECT_EQ(f->ShowModal(), mrOk);
    // The limit is a little under one second, since a timer may fire slightly early.
    EXPECT_GE(t.elapsed(), 900);
}

TEST(bDialogs, KeyOrClickOnTheSurfaceStopsTheCountdown)
{
    auto f = makeForm(QStringLiteral("x"), mbOKCancel, 5);
    runModal(f.get(), [&] {
        ASSERT_NE(f->CountdownLabel(), nullptr);
        // Even a bare modifier key counts as the user being there.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget *>(f.get()),
                        Qt::Key_Shift);
        EXPECT_FALSE(f->CountdownRunning());
        // Stopping also removes the label itself, so neither the accessor nor the lookup by name
        // finds it any more.
        EXPECT_EQ(f->CountdownLabel(), nullptr);
        EXPECT_EQ(f->FindComponent(QStringLiteral("Countdown")), nullptr);
        // With the countdown stopped nothing else would end the modal loop, so the test sets the
        // result itself.
        f->SetModalResult(mrCancel);
    });

    f = makeForm(QStringLiteral("x"), mbOKCancel, 5);
    runModal(f.get(), [&] {
        // On a button: the countdown goes on.
        QTest::mousePress(button(f.get(), 1), Qt::RightButton, {}, QPoint(3, 3));
        EXPECT_TRUE(f->CountdownRunning());
        // The lower left corner is free of buttons, so this press lands on the window's surface.
        QTest::mousePress(f.get(), Qt::LeftButton, {}, QPoint(2, f->height() - 2));
        EXPECT_FALSE(f->CountdownRunning());
        EXPECT_EQ(f->CountdownLabel(), nullptr);
        f->SetModalResult(mrCancel);
    });
}

TEST(bDialogs, CtrlCCopiesTheWindowText)
{
    auto f = makeForm(QStringLiteral("Disk full"), mbOKCancel, 0, QString(), mtError);
    runModal(f.get(), [&] {
        // Emptied first, so that text left by an earlier test cannot pass for the copied one.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget *>(f.get()),
                        Qt::Key_C, Qt::ControlModifier);
        f->SetModalResult(mrCancel);
    });
    // The copied text has four rules of 27 dashes around three parts: caption, message and button
    // row. Lines end in CR LF, and each button caption is followed by three spaces.
    const QString dash = QString(27, u'-') + QStringLiteral("\r\n");
    const QString expected = dash + QStringLiteral("Error\r\n") + dash +
                             QStringLiteral("Disk full\r\n") + dash +
                             QStringLiteral("OK   Cancel   \r\n") + dash;
    EXPECT_EQ(f->GetFormText(), expected);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST(bDialogs, CentringFallsBackToTheScreen)
{
    // The fallback only applies while there is no main form, so the test insists on that before
    // asking for dckMainForm.
    ASSERT_EQ(Application->MainForm(), nullptr);
    auto f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 0, QString(), mtCustom,
                      dckMainForm);
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    // Screen and window width are halved separately in whole numbers; dividing the difference
    // instead could be one pixel off for odd sizes.
    EXPECT_EQ(f->Left(), s.width() / 2 - f->Width() / 2);
    // placed before the last 6 pixels were added
    EXPECT_EQ(f->Top(), s.height() / 2 - (f->Height() - 6) / 2);

    // With an active form the window centres on it.
    TForm owner(nullptr);
    owner.SetBounds(100, 80, 500, 300);
    owner.Show();
    // Activation arrives through the event loop. A form created before it would not find this
    // window as the active one.
    ASSERT_TRUE(kittest::waitFor([&] { return Screen->ActiveForm() == &owner; }));
    f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 0, QString(), mtCustom, dckActiveForm);
    // The owner's centre is 100 + 500 / 2 = 350 across and 80 + 300 / 2 = 230 down.
    EXPECT_EQ(f->Left(), 100 + 250 - f->Width() / 2);
    EXPECT_EQ(f->Top(), 80 + 150 - (f->Height() - 6) / 2);
    // The dialog was declared before the owner form and would outlive it at the end of the scope,
    // so it is released here first.
    f.reset();
}

TEST(bDialogs, HelpButtonAsksForTheHelpContextAndKeepsTheWindowOpen)
{
    int asked = 0;
    // The handler keeps a reference to a local variable, which is why it is cleared again at the
    // end of the test.
    kit::setHelpHandler([&](int ctx) { asked = ctx; });
    // Called directly because a help context, 77, is needed. OK is the default, there is no cancel
    // button, and bLastButtonIndex makes the last button the help button.
    std::unique_ptr<TDSAMessageForm> f(bCreateDSAMessageForm(
        QStringLiteral("Help?"), QStringLiteral("x"), QImage(),
        QStringList{"OK", "&Help"}, QList<int>{mrOk, 0}, 77, QString(), dckScreen, 0, 0, -1,
        bLastButtonIndex));
    const int result = runModal(f.get(), [&] {
        // The click runs the handler at once, so the context can be checked on the next line while
        // the window is still open.
        button(f.get(), 1)->Click();
        EXPECT_EQ(asked, 77);
        EXPECT_TRUE(f->Showing());
        f->SetModalResult(mrOk);
    });
    EXPECT_EQ(result, mrOk);
    kit::setHelpHandler(nullptr);
}

TEST(bDialogs, ShowMessageFmtFormatsAndAnswersOk)
{
    // bShowMessageFmt builds its own form and blocks, so the callback is queued first and later
    // finds the window as the active modal widget.
    QTimer::singleShot(0, [] {
        auto *f = dynamic_cast<TDSAMessageForm *>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
        EXPECT_EQ(msg->Caption(), QStringLiteral("3 files copied to /tmp"));
        button(f, 0)->Click();
    });
    // The arguments are put in from left to right: 3 for %d and the path for %s.
    EXPECT_EQ(bShowMessageFmt(QStringLiteral("%d files copied to %s"), {3, QStringLiteral("/tmp")}),
              mrOk);
}

// Renders the four kinds of window side by side for a look at them.
TEST(bDialogs, ReviewSheet)
{
    // The forms stay alive in the vector because their captions are still needed when the sheet is
    // drawn.
    std::vector<std::unique_ptr<TDSAMessageForm>> forms;
    forms.push_back(makeForm(QStringLiteral("The connection to the server was lost.\n"
                                            "Unsaved changes are kept until you log in again."),
                             TMsgDlgButtons{mbOK}, 0, QString(), mtWarning));
    forms.push_back(makeForm(QStringLiteral("Save the changes to \"Invoice 2026-114\" before closing?"),
                             mbYesNoCancel, 0, QString(), mtConfirmation));
    forms.push_back(makeForm(QStringLiteral("The report could not be generated: the database did "
                                            "not answer in time."),
                             TMsgDlgButtons{mbOK}, 0,
                             QStringLiteral("&Don't show this dialog again."), mtError));
    // The ten-second countdown is here to bring its line into the picture; the form is shown
    // without a modal loop.
    forms.push_back(makeForm(QStringLiteral("A new version of the client has been installed."),
                             TMsgDlgButtons{mbOK}, 10, QString(), mtInformation));
    int width = 0, height = 0;
    std::vector<QImage> shots;
    for (auto &f : forms) {
        f->Show();
        // A form has to be visible before it is grabbed.
        kittest::waitFor([&] { return f->isVisible(); });
        shots.push_back(f->grab().toImage());
        width = std::max(width, shots.back().width());
        // The windows are stacked one below the other. Each takes its own height plus 24 pixels:
        // 14 for the caption above it and 10 as a gap.
        height += shots.back().height() + 24;
    }
    QImage sheet(width + 20, height + 10, QImage::Format_RGB32);
    sheet.fill(QColor(0x60, 0x60, 0x60));
    QPainter p(&sheet);
    int y = 10;
    for (size_t i = 0; i < shots.size(); ++i) {
        p.setPen(Qt::white);
        p.drawText(10, y + 10, forms[i]->Caption());
        p.drawImage(10, y + 14, shots[i]);
        y += shots[i].height() + 24;
    }
    // Painting ends before the image is saved, so the file holds everything drawn.
    p.end();
    const QString path = QStringLiteral(QLN_BINARY_DIR "/bDialogs_review.png");
    // Only the saving is checked. The look of the sheet is for a person to judge.
    EXPECT_TRUE(sheet.save(path));
    for (auto &f : forms)
        f->Hide();
}

namespace {

// The rectangle is in the parent's coordinates, so siblings can be compared directly.
QRect rectOf(const TControl *c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); }

// The pixels the countdown's text takes (the label spans the row; its text is shorter).
QRect countdownTextRect(TDSAMessageForm *f, const TLabel *label)
{
    // The image is never looked at; it only gives the canvas something to measure text on.
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas c(&scratch);
    // The form's font is used, so the measured width matches the text in the window.
    c.Font()->Assign(*f->Font());
    return QRect(label->Left(), label->Top(), c.TextWidth(label->Caption()), label->Height());
}

} // namespace

TEST(bDialogs, CountdownNeverOverlapsAButtonOrTheBox)
{
    // Ranges from one button to all eleven, which covers both a single row and a window crowded
    // with buttons.
    const std::vector<TMsgDlgButtons> sets = {
        TMsgDlgButtons{mbOK}, mbOKCancel, mbYesNo, mbYesNoCancel, mbAbortRetryIgnore,
        TMsgDlgButtons{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                       mbYesToAll, mbHelp}};
    // Each set is tried without and with the check box, since the box competes for the same space.
    for (const TMsgDlgButtons &set : sets)
        for (const bool withBox : {false, true}) {
            auto f = makeForm(QStringLiteral("Save the changes?"), set, 10,
                              withBox ? QStringLiteral("&Don't show this dialog again.") : QString(),
                              mtConfirmation);
            auto *label = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Countdown")));
            ASSERT_NE(label, nullptr);
            const QRect text = countdownTextRect(f.get(), label);
            int buttons = 0;
            // The same counter serves the failure text and ends at the first missing button.
            for (int i = 0; button(f.get(), i); ++i, ++buttons) {
                EXPECT_FALSE(text.intersects(rectOf(button(f.get(), i))))
                    << "button " << i << " of " << buttons << ", box " << withBox;
                EXPECT_LE(button(f.get(), i)->Top() + button(f.get(), i)->Height(), f->ClientHeight());
            }
            if (withBox) {
                auto *box = dynamic_cast<TControl *>(f->FindComponent(QStringLiteral("DontShowAgain")));
                EXPECT_FALSE(text.intersects(rectOf(box)));
            }
            // The line must also end inside the client area, or its lower part would be cut off.
            EXPECT_LE(label->Top() + label->Height(), f->ClientHeight());
        }
    // The case from the field: three buttons and a ten-second countdown; the line takes
    // its own row above the buttons and the window grows by it.
    auto plain = makeForm(QStringLiteral("Save the changes?"), mbYesNoCancel, 0, QString(), mtConfirmation);
    // Built last, so the metrics below describe the timed window and not the plain one.
    auto timed = makeForm(QStringLiteral("Save the changes?"), mbYesNoCancel, 10, QString(), mtConfirmation);
    const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    auto *label = dynamic_cast<TLabel *>(timed->FindComponent(QStringLiteral("Countdown")));
    // This is the place where the buttons of a window without a countdown begin; the line takes it
    // and pushes them down.
    EXPECT_EQ(label->Top(), m.iconTextHeight + m.vMargin + m.vSpacing + 11);
    EXPECT_GE(button(timed.get(), 0)->Top(), label->Top() + label->Height());
    // The growth is more than the line's 13 pixels and a margin, because the buttons move to a row
    // of their own below it.
    EXPECT_GT(timed->ClientHeight(), plain->ClientHeight() + m.vMargin + 13);
}

TEST(bDialogs, HugeWordAndElevenButtonsStayInsideTheWorkArea)
{
    // The layout limits depend on the screen size, so the checks run in a separate process with
    // its own screen. The output is attached so that a failure in the child can be read here.
    const childtest::Result r = kittest::runOnScreen(QStringLiteral("bDialogs.HugeWordAndElevenButtonsChild"), 1);
    EXPECT_TRUE(r.passed()) << r.output.toStdString();
}

TEST(bDialogs, HugeWordAndElevenButtonsChild)
{
    // In an ordinary run this test skips itself; it does its work only when started by the test
    // above.
    QLN_SKIP_UNLESS_CHILD();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The numbers below hold for a work area of 800 x 600, so another size stops the test here.
    ASSERT_EQ(work.size(), QSize(800, 600));
    // Checks that the window lies within the work area, that the buttons lie within the client
    // area, and that no two buttons overlap.
    auto inside = [&](TDSAMessageForm *f) {
        EXPECT_LE(f->Width(), work.width());
        EXPECT_LE(f->Height(), work.height());
        EXPECT_GE(f->Left(), work.left());
        EXPECT_GE(f->Top(), work.top());
        // The right edge is computed as left plus width, because QRect::right() is one less than
        // that.
        EXPECT_LE(f->Left() + f->Width(), work.left() + work.width());
        EXPECT_LE(f->Top() + f->Height(), work.top() + work.height());
        for (int i = 0; button(f, i); ++i) {
            const QRect b = rectOf(button(f, i));
            EXPECT_TRUE(QRect(0, 0, f->ClientWidth(), f->ClientHeight()).contains(b)) << i;
            // Comparing with the earlier buttons only covers each pair once and never a button
            // with itself.
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(b.intersects(rectOf(button(f, j)))) << i << " " << j;
        }
    };
    // a 2,000-character word breaks inside itself at the text width limit
    auto f = makeForm(QString(2000, u'W'), TMsgDlgButtons{mbOK}, 0, QString(), mtError);
    kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    // With no space to break at, the word has to be split between letters to keep to half of the
    // 800 pixels.
    EXPECT_LE(m.textWidth, work.width() / 2);
    inside(f.get());
    // so tall that it scrolls inside the window
    f = makeForm(QString(8000, u'W'), TMsgDlgButtons{mbOK}, 0, QString(), mtError);
    inside(f.get());
    // Four times as many letters would make the text taller than the screen, so it moves into a
    // scroll area of this name and the window stays within bounds.
    EXPECT_NE(f->findChild<QWidget *>(QStringLiteral("MessageScroll")), nullptr);
    // all eleven standard buttons: 997 pixels in one row, so they wrap
    f = makeForm(QStringLiteral("Which one?"),
                 TMsgDlgButtons{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll,
                                mbNoToAll, mbYesToAll, mbHelp},
                 10, QStringLiteral("&Don't show this dialog again."), mtConfirmation);
    m = kit::lastMessageFormMetrics();
    inside(f.get());
    // The last button lies lower than the first, which proves the wrap into a second row.
    EXPECT_GT(button(f.get(), 10)->Top(), button(f.get(), 0)->Top());
    // an ordinary message shows no scroll area
    f = makeForm(QStringLiteral("Saved."), TMsgDlgButtons{mbOK});
    EXPECT_EQ(f->findChild<QWidget *>(QStringLiteral("MessageScroll")), nullptr);
}

TEST(bDialogs, TabsStopEveryEightAverageCharactersFromTheLineStart)
{
    // a font whose average character is 6 pixels wide
    QImage img(400, 60, QImage::Format_RGB32);
    TCanvas c(&img);
    c.Font()->SetName(QStringLiteral("Tahoma"));
    // The average character is the width of these 52 letters divided by 52, in whole numbers: 312
    // to 363 pixels give 6.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int height = 0;
    // Font sizes differ between machines, so the size is searched and not assumed. The loop stops
    // at the first one that gives an average of 6.
    for (int h = 6; h <= 20 && !height; ++h) {
        c.Font()->SetHeight(-h);
        if (c.TextWidth(letters) / 52 == 6)
            height = h;
    }
    ASSERT_NE(height, 0) << "no size with a 6-pixel average character";
    c.Font()->SetHeight(-height);
    auto widthOf = [&](const QString &t) {
        // DT_CALCRECT only measures: it changes the rectangle to fit the text and draws nothing.
        TRect r(0, 0, 400, 0);
        c.DrawText(t, r, DT_EXPANDTABS | DT_CALCRECT);
        return r.Width();
    };
    // Eight characters of 6 pixels put the stops at 48, 96 and so on. A letter before the tab does
    // not move the stop, so both texts measure 48.
    EXPECT_EQ(widthOf(QStringLiteral("a\t")), 48);
    EXPECT_EQ(widthOf(QStringLiteral("\t")), 48);
    EXPECT_EQ(widthOf(QStringLiteral("a\tb")), 48 + c.TextWidth(QStringLiteral("b")));
    // The second tab starts exactly on a stop and must go on to the next one, 96.
    EXPECT_EQ(widthOf(QStringLiteral("a\t\t")), 96);
    // every line counts from its own start
    EXPECT_EQ(widthOf(QStringLiteral("abcdefghijklm\nx\t")), std::max(48, c.TextWidth(QStringLiteral("abcdefghijklm"))));
    // drawn: the ink of the piece after the tab starts at the stop
    img.fill(Qt::white);
    c.Font()->SetColor(clBlack);
    // A clear brush keeps the text background unpainted, so dark pixels can only come from the
    // letter.
    c.Brush()->SetStyle(bsClear);
    c.DrawText(QStringLiteral("\tI"), TRect(0, 0, 400, 60), DT_EXPANDTABS);
    // Columns are scanned from the left, so this becomes the first column with a dark pixel, or
    // stays -1 if nothing was drawn.
    int first = -1;
    for (int x = 0; x < 400 && first < 0; ++x)
        for (int y = 0; y < 60; ++y)
            if (qRed(img.pixel(x, y)) < 128) {
                first = x;
                break;
            }
    EXPECT_GE(first, 48);
    // The letter may begin a little after the stop because of its own side bearing, but by less
    // than one average character.
    EXPECT_LT(first, 48 + 6);
}

TEST(bDialogs, EmptyCaptionShowsTheApplicationTitle)
{
    // The title belongs to the whole application and is put back at the end for the tests that
    // follow.
    const QString saved = Application->Title();
    Application->SetTitle(QStringLiteral("Quillon test"));
    QString seen;
    // Has to be called before each blocking dialog call. It queues a callback that waits for the
    // modal window, notes its caption and closes it.
    auto answer = [&] {
        QTimer::singleShot(0, [&] {
            kittest::waitFor([] { return dynamic_cast<TDSAMessageForm *>(QApplication::activeModalWidget()); });
            // Looked up again because the wait may have ended without a window.
            if (auto *f = dynamic_cast<TDSAMessageForm *>(QApplication::activeModalWidget())) {
                seen = f->Caption();
                f->SetModalResult(mrOk);
            }
        });
    };
    answer();
    // The caption is passed here but empty, which is not the same as the call without a caption
    // further down.
    bMessageDlg(QString(), QStringLiteral("Failed."), mtError, TMsgDlgButtons{mbOK});
    EXPECT_EQ(seen, QStringLiteral("Quillon test"));
    answer();
    bMessageDlgEx(QString(), QStringLiteral("Failed."), mtWarning, {QStringLiteral("OK")}, {mrOk});
    EXPECT_EQ(seen, QStringLiteral("Quillon test"));
    // the forms without a caption keep the type's title
    answer();
    bMessageDlg(QStringLiteral("Failed."), mtError, TMsgDlgButtons{mbOK});
    // Without a caption argument the type supplies the title, so the application's title is not
    // used.
    EXPECT_EQ(seen, QStringLiteral("Error"));
    Application->SetTitle(saved);
}

TEST(bDialogs, ArrowKeysWalkTheButtons)
{
    auto f = makeForm(QStringLiteral("Save the changes?"), mbYesNoCancel, 0, QString(), mtConfirmation);
    QStringList walk;
    runModal(f.get(), [&] {
        // Keys are sent to the focused widget, so the walk can start only once the first button
        // has the focus.
        kittest::waitFor([&] { return button(f.get(), 0)->Focused(); });
        // Gives the caption of the focused button, or an empty string when the focus is elsewhere.
        auto focusedName = [&] {
            for (int i = 0; button(f.get(), i); ++i)
                if (button(f.get(), i)->Focused())
                    return button(f.get(), i)->Caption();
            return QString();
        };
        walk << focusedName();
        for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up,
                          Qt::Key_Down}) {
            QTest::keyClick(QApplication::focusWidget(), k);
            walk << focusedName();
        }
        f->SetModalResult(mrCancel);
    });
    // Right moves from Yes to No to Cancel and then wraps to Yes. Left wraps back to Cancel, Up
    // acts like Left and goes to No, and Down acts like Right and returns to Cancel.
    EXPECT_EQ(walk, (QStringList{"&Yes", "&No", "Cancel", "&Yes", "Cancel", "&No", "Cancel"}));
}

TEST(bDialogs, TabAndAcceleratorReachTheDontShowAgainBox)
{
    auto f = makeForm(QStringLiteral("Continue?"), mbYesNo, 0,
                      QStringLiteral("&Don't show this dialog again."), mtConfirmation);
    auto *box = dynamic_cast<TLustrelCheckBox *>(f->FindComponent(QStringLiteral("DontShowAgain")));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->TabStop());
    // The states are noted while the window is open and checked after it has closed.
    bool tabbed = false, toggled = false, focusedByAccel = false;
    runModal(f.get(), [&] {
        kittest::waitFor([&] { return button(f.get(), 0)->Focused(); });
        // Bounded at four presses: if Tab cannot reach the box, the loop ends and the check below
        // fails.
        for (int i = 0; i < 4 && !box->Focused(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tabbed = box->Focused();
        // The focus is moved away first; otherwise the accelerator's effect on the focus could not
        // be seen.
        button(f.get(), 1)->SetFocus();
        // The letter comes from "&Don't" in the caption. Alt+D has to check the box and also move
        // the focus to it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        toggled = box->Checked();
        focusedByAccel = box->Focused();
        f->SetModalResult(mrNo);
    });
    EXPECT_TRUE(tabbed);
    EXPECT_TRUE(toggled);
    EXPECT_TRUE(focusedByAccel);
    // The answer can still be read after the window has closed with No.
    EXPECT_TRUE(f->IsDSAChecked());
    // a kit box on an ordinary form keeps TabStop's default
    TForm plain(nullptr);
    // Declared after its form and therefore destroyed before it.
    TLustrelCheckBox other(&plain);
    other.SetParent(&plain);
    EXPECT_FALSE(other.TabStop());
}
