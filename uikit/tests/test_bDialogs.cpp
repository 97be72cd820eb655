// The message window: layout arithmetic, button roles, countdown, keys and mouse, text copy.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bDialogs.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bSpecialButtons.h"

#include "kit_test_util.h"

#include "qlnplatform/Forms.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TDSAMessageForm> makeForm(const QString &msg, TMsgDlgButtons buttons,
                                          int timeout = 0, const QString &check = QString(),
                                          TMsgDlgType type = mtCustom,
                                          TDlgCenterKind center = dckScreen)
{
    const kit::MsgDlgArrays a = kit::msgDlgArrays(buttons, mbDefault, mbDefault, mbHelp);
    return std::unique_ptr<TDSAMessageForm>(bCreateDSAMessageForm(
        kit::msgDlgTypeTitle(type), msg, kit::msgDlgTypeIcon(type), a.captions, a.results, 0,
        check, center, timeout, a.defaultIndex, a.cancelIndex, a.helpIndex));
}

TLustrelButton *button(TDSAMessageForm *f, int i)
{
    return dynamic_cast<TLustrelButton *>(f->FindComponent(QStringLiteral("Button%1").arg(i)));
}

// Runs fn inside the form's modal loop and answers the modal result.
int runModal(TDSAMessageForm *f, const std::function<void()> &fn)
{
    QTimer::singleShot(0, f, [fn] { fn(); });
    return f->ShowModal();
}

} // namespace

TEST(bDialogs, OneLineOkMessageIsFourHundredWideWithTheRightAlignedButton)
{
    auto f = makeForm(QStringLiteral("Saved."), TMsgDlgButtons{mbOK});
    const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    EXPECT_EQ(f->ClientWidth(), 400);
    ASSERT_NE(button(f.get(), 0), nullptr);
    EXPECT_EQ(button(f.get(), 1), nullptr);
    EXPECT_EQ(button(f.get(), 0)->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(button(f.get(), 0)->ModalResult(), mrOk);
    // Measures from the average character.
    EXPECT_EQ(m.hMargin, MulDiv(8, m.charWidth, 4));
    EXPECT_EQ(m.vSpacing, MulDiv(10, m.charHeight, 8));
    EXPECT_EQ(m.buttonHeight, MulDiv(15, m.charHeight, 8));
    const TLustrelButton *ok = button(f.get(), 0);
    EXPECT_EQ(ok->Left(), 400 - m.buttonWidth - m.hMargin - 2);
    EXPECT_EQ(ok->Top(), m.iconTextHeight + m.vMargin + m.vSpacing + 11);
    EXPECT_EQ(ok->Width(), m.buttonWidth);
    EXPECT_EQ(f->ClientHeight(),
              m.iconTextHeight + m.buttonHeight + m.vSpacing + 2 * m.vMargin + 6);
    // No picture for a custom message: the text starts at the margin.
    EXPECT_EQ(f->FindComponent(QStringLiteral("Image")), nullptr);
    auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->Left(), m.hMargin);
    EXPECT_EQ(msg->Top(), m.vMargin);
    EXPECT_EQ(f->Caption(), Application->Title());
}

TEST(bDialogs, LongTextWrapsAtHalfTheScreenAndPictureShiftsIt)
{
    const QString longText = QString(QStringLiteral("word ")).repeated(200);
    auto f = makeForm(longText, mbYesNoCancel, 0, QString(), mtWarning);
    const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_LE(m.textWidth, half);
    EXPECT_GT(m.textHeight, m.charHeight * 3);
    auto *image = dynamic_cast<TControl *>(f->FindComponent(QStringLiteral("Image")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Left(), m.hMargin);
    EXPECT_EQ(image->Width(), 32);
    auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
    EXPECT_EQ(msg->Left(), m.hMargin + 32 + m.hSpacing);
    EXPECT_EQ(f->ClientWidth(), m.iconTextWidth + 2 * m.hMargin);
    EXPECT_EQ(f->Caption(), QStringLiteral("Warning"));
    // Buttons left to right with their spacing.
    EXPECT_EQ(button(f.get(), 1)->Left(), button(f.get(), 0)->Left() + m.buttonWidth + m.buttonSpacing);
    EXPECT_EQ(button(f.get(), 2)->Left() + m.buttonWidth, f->ClientWidth() - m.hMargin - 2);
}

TEST(bDialogs, RightToLeftMirrorsTheMessage)
{
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    auto f = makeForm(QStringLiteral("Short"), TMsgDlgButtons{mbOK}, 0, QString(), mtWarning);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    const kit::MessageFormMetrics m = kit::lastMessageFormMetrics();
    auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
    const int left = m.iconTextWidth - m.textWidth + m.hMargin;
    EXPECT_EQ(msg->Left(), f->ClientWidth() - left - m.textWidth);
    EXPECT_EQ(f->layoutDirection(), Qt::RightToLeft);
}

TEST(bDialogs, AutomaticDefaultAndCancelRoles)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        int defaultIndex;
        int cancelIndex;
    };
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
        for (int i = 0; TLustrelButton *b = button(f.get(), i); ++i) {
            EXPECT_EQ(b->Default(), i == c.defaultIndex) << i;
            EXPECT_EQ(b->Cancel(), i == c.cancelIndex) << i;
        }
    }
    const kit::MsgDlgArrays a = kit::msgDlgArrays(TMsgDlgButtons{mbHelp, mbNo, mbYes}, mbDefault,
                                                  mbDefault, mbHelp);
    EXPECT_EQ(a.captions, (QStringList{"&Yes", "&No", "&Help"}));
    EXPECT_EQ(a.results, (QList<int>{mrYes, mrNo, 0}));
    EXPECT_EQ(a.helpIndex, 2);
}

TEST(bDialogs, EnterAndEscapePressTheirButtons)
{
    auto f = makeForm(QStringLiteral("Continue?"), mbYesNo);
    EXPECT_EQ(runModal(f.get(), [&] { QTest::keyClick(f.get(), Qt::Key_Escape); }), mrNo);
    f = makeForm(QStringLiteral("Continue?"), mbYesNo);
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
    const int result = runModal(f.get(), [&] {
        EXPECT_TRUE(f->CountdownRunning());
        for (int i = 0; i < 5 && f->CountdownLabel(); ++i) {
            seen << f->CountdownLabel()->Caption();
            f->TimerEvent();
        }
    });
    EXPECT_EQ(result, mrOk);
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
    EXPECT_EQ(f->ClientHeight(),
              m.iconTextHeight + m.buttonHeight + m.vSpacing + 2 * m.vMargin + 13 + 6);

    // A negative timeout closes without a line: Cancel is the only button, no default.
    f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbCancel}, -2);
    EXPECT_EQ(f->FindComponent(QStringLiteral("Countdown")), nullptr);
    EXPECT_EQ(f->Timeout(), 2);
    const int result = runModal(f.get(), [&] {
        EXPECT_TRUE(f->CountdownRunning());
        f->TimerEvent();
        f->TimerEvent();
    });
    EXPECT_EQ(result, mrCancel);
}

TEST(bDialogs, RealTimerClosesTheWindow)
{
    auto f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 1);
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(5000, f.get(), [&] { f->SetModalResult(mrAbort); }); // bound
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_GE(t.elapsed(), 900);
}

TEST(bDialogs, KeyOrClickOnTheSurfaceStopsTheCountdown)
{
    auto f = makeForm(QStringLiteral("x"), mbOKCancel, 5);
    runModal(f.get(), [&] {
        ASSERT_NE(f->CountdownLabel(), nullptr);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget *>(f.get()),
                        Qt::Key_Shift);
        EXPECT_FALSE(f->CountdownRunning());
        EXPECT_EQ(f->CountdownLabel(), nullptr);
        EXPECT_EQ(f->FindComponent(QStringLiteral("Countdown")), nullptr);
        f->SetModalResult(mrCancel);
    });

    f = makeForm(QStringLiteral("x"), mbOKCancel, 5);
    runModal(f.get(), [&] {
        // On a button: the countdown goes on.
        QTest::mousePress(button(f.get(), 1), Qt::RightButton, {}, QPoint(3, 3));
        EXPECT_TRUE(f->CountdownRunning());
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
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget *>(f.get()),
                        Qt::Key_C, Qt::ControlModifier);
        f->SetModalResult(mrCancel);
    });
    const QString dash = QString(27, u'-') + QStringLiteral("\r\n");
    const QString expected = dash + QStringLiteral("Error\r\n") + dash +
                             QStringLiteral("Disk full\r\n") + dash +
                             QStringLiteral("OK   Cancel   \r\n") + dash;
    EXPECT_EQ(f->GetFormText(), expected);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST(bDialogs, CentringFallsBackToTheScreen)
{
    ASSERT_EQ(Application->MainForm(), nullptr);
    auto f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 0, QString(), mtCustom,
                      dckMainForm);
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(f->Left(), s.width() / 2 - f->Width() / 2);
    // placed before the last 6 pixels were added
    EXPECT_EQ(f->Top(), s.height() / 2 - (f->Height() - 6) / 2);

    // With an active form the window centres on it.
    TForm owner(nullptr);
    owner.SetBounds(100, 80, 500, 300);
    owner.Show();
    ASSERT_TRUE(kittest::waitFor([&] { return Screen->ActiveForm() == &owner; }));
    f = makeForm(QStringLiteral("x"), TMsgDlgButtons{mbOK}, 0, QString(), mtCustom, dckActiveForm);
    EXPECT_EQ(f->Left(), 100 + 250 - f->Width() / 2);
    EXPECT_EQ(f->Top(), 80 + 150 - (f->Height() - 6) / 2);
    f.reset();
}

TEST(bDialogs, HelpButtonAsksForTheHelpContextAndKeepsTheWindowOpen)
{
    int asked = 0;
    kit::setHelpHandler([&](int ctx) { asked = ctx; });
    std::unique_ptr<TDSAMessageForm> f(bCreateDSAMessageForm(
        QStringLiteral("Help?"), QStringLiteral("x"), QImage(),
        QStringList{"OK", "&Help"}, QList<int>{mrOk, 0}, 77, QString(), dckScreen, 0, 0, -1,
        bLastButtonIndex));
    const int result = runModal(f.get(), [&] {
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
    QTimer::singleShot(0, [] {
        auto *f = dynamic_cast<TDSAMessageForm *>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        auto *msg = dynamic_cast<TLabel *>(f->FindComponent(QStringLiteral("Message")));
        EXPECT_EQ(msg->Caption(), QStringLiteral("3 files copied to /tmp"));
        button(f, 0)->Click();
    });
    EXPECT_EQ(bShowMessageFmt(QStringLiteral("%d files copied to %s"), {3, QStringLiteral("/tmp")}),
              mrOk);
}

// Renders the four kinds of window side by side for a look at them.
TEST(bDialogs, ReviewSheet)
{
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
    forms.push_back(makeForm(QStringLiteral("A new version of the client has been installed."),
                             TMsgDlgButtons{mbOK}, 10, QString(), mtInformation));
    int width = 0, height = 0;
    std::vector<QImage> shots;
    for (auto &f : forms) {
        f->Show();
        kittest::waitFor([&] { return f->isVisible(); });
        shots.push_back(f->grab().toImage());
        width = std::max(width, shots.back().width());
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
    p.end();
    const QString path = QStringLiteral(QLN_BINARY_DIR "/bDialogs_review.png");
    EXPECT_TRUE(sheet.save(path));
    for (auto &f : forms)
        f->Hide();
}
