// The masked edit: mask syntax, typing over the mask, clipboard, Esc and validation.

#include "LustrelKit/bMaskEdit.h"

#include "kit_test_util.h"

#include "qlnplatform/Forms.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A shown form with the masked edit focused and a second edit that gives the focus somewhere to
// go.
struct MaskedForm
{
    TForm form{nullptr};
    TCustomLustrelMaskEdit *edit = nullptr;
    TLustrelEdit *other = nullptr;

    explicit MaskedForm(const QString &mask)
    {
        form.SetBounds(50, 50, 300, 120);
        edit = new TCustomLustrelMaskEdit(&form);
        // The mask is in place before the edit first gets the focus, so the text it remembers on
        // entry is already the formatted one.
        edit->SetParent(&form);
        edit->SetBounds(10, 10, 150, 21);
        edit->SetEditMask(mask);
        other = new TLustrelEdit(&form);
        other->SetParent(&form);
        other->SetBounds(10, 50, 150, 21);
        form.Show();
        // Window activation is asynchronous, so the focus is requested after it, and key events
        // are sent once the inner editor has it.
        kittest::waitFor([&] { return form.isActiveWindow(); });
        edit->SetFocus();
        kittest::waitFor([&] { return edit->Editor()->hasFocus(); });
    }
    // Sends one click per character to the inner editor, not to the control around it. Refused
    // characters are dropped singly and typing goes on.
    void type(const QString &keys) { QTest::keyClicks(edit->Editor(), keys); }
};

} // namespace

TEST(bMaskEdit, MaskSyntax)
{
    // Each row is a round trip: Format turns value into shown, and Value turns shown back into
    // text.
    struct Case
    {
        const char *mask;
        const char *value;
        const char *shown;
        const char *text;
    };
    // The second mask field says whether literals are part of the value, the third is the blank
    // character. With "000-00;0;_", "12345" shows as "123-45" and comes back without the dash. A
    // leading "!" fills a short value from the right, so "1" shows as "__1" instead of "1__". A
    // backslash makes the next character a literal, and an underscore in the mask shows as a
    // space.
    const Case cases[] = {
        {"!99/99/9999;1; ", "12/03/2020", "12/03/2020", "12/03/2020"},
        {"!99/99/9999;1; ", "", "  /  /    ", "  /  /    "},
        {"000-00;0;_", "12345", "123-45", "12345"},
        {"000-00;0;_", "12", "12_-__", "12"},
        {"!999;0;_", "1", "__1", "1"},
        {"999;0;_", "1", "1__", "1"},
        {">LL<ll;1;*", "abCD", "ABcd", "ABcd"},
        {"\\(000\\) 000;1;_", "(555) 123", "(555) 123", "(555) 123"},
        {"99_99;1;_", "12 34", "12 34", "12 34"},
    };
    for (const Case &c : cases) {
        const kit::EditMask m{QString::fromLatin1(c.mask)};
        const QString shown = m.Format(QString::fromLatin1(c.value));
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.mask;
        // Value is fed the formatted text, so an error in Format can make this check fail too.
        EXPECT_EQ(m.Value(shown), QString::fromLatin1(c.text)) << c.mask;
    }
    const kit::EditMask date{QStringLiteral("!99/99/9999;1; ")};
    EXPECT_TRUE(date.LeadingBlanks());
    EXPECT_TRUE(date.SaveLiterals());
    EXPECT_EQ(date.Blank(), QChar(u' '));
    const kit::EditMask required{QStringLiteral("00/00;1;_")};
    // Positions count literals: in "12/3_" the slash is 2 and the unfilled required digit is 4.
    // The result -1 means nothing is missing.
    EXPECT_EQ(required.FirstInvalid(QStringLiteral("12/3_")), 4);
    EXPECT_EQ(required.FirstInvalid(QStringLiteral("12/34")), -1);
    EXPECT_EQ(date.FirstInvalid(QStringLiteral("1 /  /    ")), -1); // optional positions
    EXPECT_TRUE(kit::EditMask(QString()).IsEmpty());
}

TEST(bMaskEdit, LettersAreRefusedInDigitPositions)
{
    MaskedForm f(QStringLiteral("!99/99/9999;1;_"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("__/__/____"));
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 0);
    f.type(QStringLiteral("ab"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("__/__/____"));
    // Refused keys must not mark the edit as changed.
    EXPECT_FALSE(f.edit->Modified());
    // The x is dropped without ending the input, so 1 and 2 fill positions 0 and 1. The cursor
    // then passes the slash at 2 and lands on 3.
    f.type(QStringLiteral("1x2"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("12/__/____"));
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 3); // over the literal
    f.type(QStringLiteral("/0"));                        // a literal typed at a literal is skipped
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("12/0_/____"));
    // Cursor movement over literals.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Left);
    // The first Left goes from 4 to 3, the second jumps the slash at 2 and stops at 1.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Left);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 1);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Right);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 3);
    QTest::keyClick(f.edit->Editor(), Qt::Key_End);
    // The mask has ten characters, so End goes behind the last one rather than to the first blank.
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 10);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Home);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Right);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Right);
    // Home and two Rights leave the cursor at 3. Backspace steps over the slash and blanks
    // position 1, and the digits behind it stay where they are.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Backspace); // clears the 2 behind the literal
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("1_/0_/____"));
    // Clicking onto a literal puts the cursor on the next edit position.
    f.edit->Editor()->setCursorPosition(5);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 6);
}

TEST(bMaskEdit, CutAndPasteRespectTheMask)
{
    MaskedForm f(QStringLiteral("00-00;1;_"));
    // Pasting differs from typing here: the refused x ends the paste, so the 4 after it is not
    // entered.
    QGuiApplication::clipboard()->setText(QStringLiteral("12-3x4"));
    QTest::keyClick(f.edit->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("12-3_")); // stops at the refused x
    // Start 1 and length 3 select "2-3", across the literal. The clipboard gets the dash, while
    // the edit keeps it and blanks the two digits.
    f.edit->Editor()->setSelection(1, 3);
    QTest::keyClick(f.edit->Editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2-3"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("1_-__"));
    // Text() gives spaces for unfilled positions where EditText() shows the mask's blank
    // character.
    EXPECT_EQ(f.edit->Text(), QStringLiteral("1 -  "));
}

TEST(bMaskEdit, LeavingAHalfFilledMaskRaisesAndEscRestores)
{
    MaskedForm f(QStringLiteral("00/00/0000;1;_"));
    f.edit->SetText(QStringLiteral("01/02/2003"));
    // The date is complete, so leaving raises nothing. Coming back makes it the text that Esc
    // restores later.
    f.edit->Editor()->clearFocus();
    f.edit->SetFocus(); // entering remembers the text
    kittest::waitFor([&] { return f.edit->Editor()->hasFocus(); });
    f.edit->Editor()->setSelection(0, 2);
    // Deleting a selection blanks it in place; nothing moves left to fill the gap.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Delete);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("__/02/2003"));

    QString error;
    // The exception reaches this handler, not the caller of SetFocus. The handler captures a local
    // by reference and Application outlives the test, so it is reset straight after the focus
    // change.
    Application->OnException = [&](TObject *, const Exception &e) {
        EXPECT_STREQ(e.ClassName(), "EDBEditError");
        error = e.Message();
    };
    f.other->SetFocus();
    Application->OnException = nullptr;
    EXPECT_EQ(error, QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
    // The failed check must bring the focus back to the masked edit, which may take some turns of
    // the event loop.
    EXPECT_TRUE(kittest::waitFor([&] { return f.edit->Editor()->hasFocus(); }));
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 0); // the first offending position

    // Esc brings back the text from before editing; then leaving is fine.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Escape);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("01/02/2003"));
    EXPECT_FALSE(f.edit->Modified());
    // Clears the first message, so an empty string at the end shows that the second attempt raised
    // nothing.
    error.clear();
    Application->OnException = [&](TObject *, const Exception &e) { error = e.Message(); };
    f.other->SetFocus();
    Application->OnException = nullptr;
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(kittest::waitFor([&] { return f.other->Editor()->hasFocus(); }));
}

namespace {

using Step = std::function<void(MaskedForm &)>;

Step keys(const QString &text)
{
    return [text](MaskedForm &f) {
        // Characters as the keyboard sends them, also those QTest cannot name by key.
        for (QChar c : text) {
            // Qt's key codes for printable ASCII equal the upper-case character codes, so "x"
            // becomes 0x58, Key_X. Other characters go out as Key_unknown, and their text alone
            // tells the edit what was typed.
            const char16_t u = c.toUpper().unicode();
            const Qt::Key k = u >= 0x20 && u < 0x7F ? Qt::Key(u) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, f.edit->Editor(), k, QString(c), Qt::NoModifier);
        }
    };
}

// The text is passed separately from the key, so a step can send Alt+5 that still carries "5"; the
// edit then has to go by the modifier.
Step key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    return [=](MaskedForm &f) { QTest::sendKeyEvent(QTest::Click, f.edit->Editor(), k, text, mods); };
}

// What an input method (compose key, IBus) hands over when a composition ends.
Step commit(const QString &text)
{
    return [text](MaskedForm &f) {
        // A composition first shows its text as preedit, which must not enter the mask.
        QInputMethodEvent preedit(text, {});
        QCoreApplication::sendEvent(f.edit->Editor(), &preedit);
        // Has an empty preedit, which ends the composition, and delivers the text as a commit
        // string.
        QInputMethodEvent done;
        done.setCommitString(text);
        QCoreApplication::sendEvent(f.edit->Editor(), &done);
    };
}

Step selectAll()
{
    return [](MaskedForm &f) { f.edit->SelectAll(); };
}

Step cursorAt(int pos)
{
    // Moves the cursor without a key, so a case can start in the middle of a filled mask.
    return [pos](MaskedForm &f) { f.edit->Editor()->setCursorPosition(pos); };
}

Step dropMask()
{
    return [](MaskedForm &f) { f.edit->SetEditMask(QString()); };
}

} // namespace

TEST(bMaskEdit, EveryWayOfTypingKeepsTheMask)
{
    struct Case
    {
        const char *name;
        const char *mask;
        // Passed to SetUseHistory before the steps run; typing over a full selection is tried with
        // both settings.
        bool history;
        std::vector<Step> steps;
        QString shown;
        QString text;
    };
    const char *const date = "00/00/0000;1;_";
    // Filled with 01022003, the cursor is at 10 and Ctrl+Backspace blanks just the year. From 6 it
    // crosses the slash and blanks the field at 3 and 4. In the last case 1234 shows as "12-34",
    // Backspace takes the 4, and dropping the mask leaves "123" without dash or blank.
    const Case cases[] = {
        {"typed over all with history", "!99/99/9999;1;_", true,
         {keys("12"), selectAll(), keys("3")}, "3_/__/____", "3 /  /    "},
        {"typed over all without history", "!99/99/9999;1;_", false,
         {keys("12"), selectAll(), keys("3")}, "3_/__/____", "3 /  /    "},
        {"ctrl+backspace blanks the field before", date, false,
         {keys("01022003"), key(Qt::Key_Backspace, Qt::ControlModifier)}, "01/02/____",
         "01/02/    "},
        {"ctrl+backspace after a literal", date, false,
         {keys("01022003"), cursorAt(6), key(Qt::Key_Backspace, Qt::ControlModifier)},
         "01/__/2003", "01/  /2003"},
        {"ctrl+delete blanks the field after", date, false,
         {keys("01022003"), key(Qt::Key_Home), key(Qt::Key_Delete, Qt::ControlModifier)},
         "__/02/2003", "  /02/2003"},
        {"input method commit types through the mask", date, false,
         {keys("01"), commit(QStringLiteral("0"))}, "01/0_/____", "01/0 /    "},
        {"input method commit over all", date, true,
         {keys("01022003"), selectAll(), commit(QStringLiteral("7"))}, "7_/__/____",
         "7 /  /    "},
        {"input method letters refused", date, false,
         {commit(QStringLiteral("ab"))}, "__/__/____", "  /  /    "},
        {"arabic-indic and full-width digits refused", date, false,
         {keys(QStringLiteral("٣５")), commit(QStringLiteral("٣")), keys("4")}, "4_/__/____",
         "4 /  /    "},
        {"alt with a digit types nothing", date, false,
         {keys("1"), key(Qt::Key_5, Qt::AltModifier, QStringLiteral("5"))}, "1_/__/____",
         "1 /  /    "},
        {"alphanumeric takes ascii digits and letters only", "AAA;1;_", false,
         {keys(QStringLiteral("٣x7"))}, "x7_", "x7 "},
        {"no blanks left when the mask goes", "999;1;_", false, {keys("12"), dropMask()}, "12",
         "12"},
        {"no literals either when they are not saved", "!99-99;0;_", false,
         {keys("1234"), key(Qt::Key_Backspace), dropMask()}, "123", "123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new form per case keeps text, cursor and remembered state from leaking into the next
        // one.
        MaskedForm f(QString::fromLatin1(c.mask));
        f.edit->SetUseHistory(c.history);
        for (const Step &step : c.steps)
            step(f);
        // Both forms are compared because they differ in unfilled positions, and as std::string so
        // that a failure prints readable text.
        EXPECT_EQ(f.edit->EditText().toStdString(), c.shown.toStdString());
        EXPECT_EQ(f.edit->Text().toStdString(), c.text.toStdString());
    }
}
