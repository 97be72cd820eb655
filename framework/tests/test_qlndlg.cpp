/*
 * Drives the message-box helper through a replaceable dialog function: the fake put in its place
 * records the request and returns a chosen modal result, so buttons, caption, type and return
 * value can be checked with no window on screen. Captions depend on shared state, namely the
 * shell's string table and the application title, so the tests set up or reset that state before
 * they call. The last test leaves the real dialog in place and answers it from a timer, because
 * the call blocks until the dialog closes.
 */
#include "fake_mainform.h"
#include "qlnlib/qlndlg.h"

#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the message dialog without a window and remembers what it was asked.
struct DialogFake
{
    QList<qln::MessageDlgRequest> requests;
    int answer = 0;
    qln::MessageDlgFunc previous;
    DialogFake()
    {
        // The lambda holds this object's address, so it must not stay installed after the object
        // is gone; the function it replaces is kept for the destructor to put back.
        previous = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            requests << r;
            return answer;
        });
    }
    ~DialogFake() { qln::setMessageDlgFunc(previous); }
};

} // namespace

TEST(QlnMessageBox, ButtonCodesShowTheirButtonSets)
{
    // Codes 0 to 5 each pick a button set; 9 and -1 lie outside that range and fall back to OK
    // alone.
    struct Case
    {
        int code;
        QList<int> shown;
    } cases[] = {
        {0, {IDOK}},
        {1, {IDOK, IDCANCEL}},
        {2, {IDABORT, IDRETRY, IDIGNORE}},
        {3, {IDYES, IDNO, IDCANCEL}},
        {4, {IDYES, IDNO}},
        {5, {IDRETRY, IDCANCEL}},
        {9, {IDOK}},
        {-1, {IDOK}},
    };
    DialogFake dlg;
    for (const Case &c : cases) {
        // Emptied on each round, so a size of 1 proves that this call asked exactly once and
        // requests[0] belongs to it.
        dlg.requests.clear();
        qlnMessageBox(0, "m", "c", mtInformation, c.code);
        ASSERT_EQ(dlg.requests.size(), 1);
        EXPECT_EQ(dlg.requests[0].buttons, c.shown) << "Buttons " << c.code;
    }
}

TEST(QlnMessageBox, ModalResultsMapToMessageBoxResults)
{
    DialogFake dlg;
    // Yes on a Yes/No box gives 6; results beyond No (All, Yes to all) and none give 0.
    const int expected[][2] = {{6, 6}, {7, 7}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                               {5, 5}, {0, 0}, {8, 0}, {10, 0}, {-3, 0}};
    for (const auto &e : expected) {
        // The installed lambda reads this member when it runs, so the new value is the next reply:
        // 8 goes in as the modal result and 0 comes out.
        dlg.answer = e[0];
        EXPECT_EQ(qlnMessageBox(0, "Exit?", "Quillon", mtConfirmation, 4), e[1])
            << "modal result " << e[0];
    }
}

TEST(QlnMessageBox, TitleFollowsTheTypeThroughTheShellStrings)
{
    Application->SetTitle("QLN Test");
    FakeShell shell;
    shell.form.strings = {{"350", "Confirm"}, {"351", "Error"}, {"352", "Warning"},
                          {"353", "Info"}};
    DialogFake dlg;
    // mtCustom has no string of its own in the table, so it takes the application title.
    const std::pair<TMsgDlgType, QString> cases[] = {
        {mtConfirmation, "Confirm"}, {mtError, "Error"},     {mtWarning, "Warning"},
        {mtInformation, "Info"},     {mtCustom, "QLN Test"},
    };
    for (const auto &[type, title] : cases) {
        dlg.requests.clear();
        qlnMessageBox(0, "text", type, 0);
        ASSERT_EQ(dlg.requests.size(), 1);
        EXPECT_EQ(dlg.requests[0].caption, title);
        EXPECT_EQ(dlg.requests[0].message, "text");
        EXPECT_EQ(dlg.requests[0].type, type);
    }
    // The caption form ignores the type's title.
    dlg.requests.clear();
    qlnMessageBox(0, "text", "Mine", mtError, 0);
    EXPECT_EQ(dlg.requests[0].caption, "Mine");

    // An id missing from the table gives an empty title, not an error.
    shell.form.strings.remove("351");
    dlg.requests.clear();
    qlnMessageBox(0, "text", mtError, 0);
    EXPECT_EQ(dlg.requests[0].caption, "");
}

TEST(QlnMessageBox, WithoutShellLocalizationKeepsTheApplicationTitle)
{
    Application->SetTitle("QLN Start");
    // With the localization gone, mtWarning can no longer find its string and falls back to the
    // application title.
    qln::resetGlobals();
    DialogFake dlg;
    qlnMessageBox(0, "localization.eng not found", mtWarning, 0);
    ASSERT_EQ(dlg.requests.size(), 1);
    EXPECT_EQ(dlg.requests[0].caption, "QLN Start");
}

TEST(QlnIntf, ResetEmptiesEveryGlobal)
{
    FakeShell shell;
    // Each string starts out filled, so finding it empty later is the work of the reset.
    QLN_Path = "http://h/";
    ServiceParams = "a=1";
    SessionId = "s";
    _CurrentUser = "U";
    CurrentUser = "VQ==";
    CurrentPass = "p";
    CurrentLang = "eng";
    CurrentDB = "db";
    UserName = "n";
    UserCompany = "c";
    LogoPath = "l";
    qln::resetGlobals();
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(MainLocalization, nullptr);
    EXPECT_EQ(CurrencyList, nullptr);
    EXPECT_EQ(FileUploader, nullptr);
    for (const QString *s : {&QLN_Path, &ServiceParams, &SessionId, &_CurrentUser, &CurrentUser,
                             &CurrentPass, &CurrentLang, &CurrentDB, &UserName, &UserCompany,
                             &LogoPath})
        EXPECT_TRUE(s->isEmpty());
}

TEST(QlnMessageBox, RealDialogAnswersEscapeWithItsCancelButton)
{
    qln::resetGlobals();
    // Yes/No: Esc is No, in the kit's window as in the stand-in.
    QTimer timer;
    timer.setInterval(10);
    int presses = 0;
    QString shownClass;
    // The message box runs its own modal loop, so the key press has to come from a timer started
    // beforehand; a tick that finds no modal window yet does nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            ++presses;
            // Read before Esc is sent, since that key may close the window and end its life.
            if (TComponent *c = TComponent::FromObject(w))
                shownClass = QString::fromLatin1(c->ClassName());
            QTest::keyClick(w, Qt::Key_Escape);
        }
    });
    timer.start();
    EXPECT_EQ(qlnMessageBox(0, "Exit?", "Quillon", mtConfirmation, 4), IDNO);
    EXPECT_GE(presses, 1);
#if __has_include("LustrelKit/bDialogs.h")
    EXPECT_EQ(shownClass, "TDSAMessageForm"); // the kit's own message window
#endif
}
