// The masked edit: mask syntax, typing over the mask, clipboard, Esc and validation.

#include "LustrelKit/bMaskEdit.h"

#include "kit_test_util.h"

#include "qlnplatform/Forms.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct MaskedForm
{
    TForm form{nullptr};
    TCustomLustrelMaskEdit *edit = nullptr;
    TLustrelEdit *other = nullptr;

    explicit MaskedForm(const QString &mask)
    {
        form.SetBounds(50, 50, 300, 120);
        edit = new TCustomLustrelMaskEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(10, 10, 150, 21);
        edit->SetEditMask(mask);
        other = new TLustrelEdit(&form);
        other->SetParent(&form);
        other->SetBounds(10, 50, 150, 21);
        form.Show();
        kittest::waitFor([&] { return form.isActiveWindow(); });
        edit->SetFocus();
        kittest::waitFor([&] { return edit->Editor()->hasFocus(); });
    }
    void type(const QString &keys) { QTest::keyClicks(edit->Editor(), keys); }
};

} // namespace

TEST(bMaskEdit, MaskSyntax)
{
    struct Case
    {
        const char *mask;
        const char *value;
        const char *shown;
        const char *text;
    };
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
        EXPECT_EQ(m.Value(shown), QString::fromLatin1(c.text)) << c.mask;
    }
    const kit::EditMask date{QStringLiteral("!99/99/9999;1; ")};
    EXPECT_TRUE(date.LeadingBlanks());
    EXPECT_TRUE(date.SaveLiterals());
    EXPECT_EQ(date.Blank(), QChar(u' '));
    const kit::EditMask required{QStringLiteral("00/00;1;_")};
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
    EXPECT_FALSE(f.edit->Modified());
    f.type(QStringLiteral("1x2"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("12/__/____"));
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 3); // over the literal
    f.type(QStringLiteral("/0"));                        // a literal typed at a literal is skipped
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("12/0_/____"));
    // Cursor movement over literals.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Left);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Left);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 1);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Right);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 3);
    QTest::keyClick(f.edit->Editor(), Qt::Key_End);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 10);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Home);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Right);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Right);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Backspace); // clears the 2 behind the literal
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("1_/0_/____"));
    // Clicking onto a literal puts the cursor on the next edit position.
    f.edit->Editor()->setCursorPosition(5);
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 6);
}

TEST(bMaskEdit, CutAndPasteRespectTheMask)
{
    MaskedForm f(QStringLiteral("00-00;1;_"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12-3x4"));
    QTest::keyClick(f.edit->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("12-3_")); // stops at the refused x
    f.edit->Editor()->setSelection(1, 3);
    QTest::keyClick(f.edit->Editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2-3"));
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("1_-__"));
    EXPECT_EQ(f.edit->Text(), QStringLiteral("1 -  "));
}

TEST(bMaskEdit, LeavingAHalfFilledMaskRaisesAndEscRestores)
{
    MaskedForm f(QStringLiteral("00/00/0000;1;_"));
    f.edit->SetText(QStringLiteral("01/02/2003"));
    f.edit->Editor()->clearFocus();
    f.edit->SetFocus(); // entering remembers the text
    kittest::waitFor([&] { return f.edit->Editor()->hasFocus(); });
    f.edit->Editor()->setSelection(0, 2);
    QTest::keyClick(f.edit->Editor(), Qt::Key_Delete);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("__/02/2003"));

    QString error;
    Application->OnException = [&](TObject *, const Exception &e) {
        EXPECT_STREQ(e.ClassName(), "EDBEditError");
        error = e.Message();
    };
    f.other->SetFocus();
    Application->OnException = nullptr;
    EXPECT_EQ(error, QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
    EXPECT_TRUE(kittest::waitFor([&] { return f.edit->Editor()->hasFocus(); }));
    EXPECT_EQ(f.edit->Editor()->cursorPosition(), 0); // the first offending position

    // Esc brings back the text from before editing; then leaving is fine.
    QTest::keyClick(f.edit->Editor(), Qt::Key_Escape);
    EXPECT_EQ(f.edit->EditText(), QStringLiteral("01/02/2003"));
    EXPECT_FALSE(f.edit->Modified());
    error.clear();
    Application->OnException = [&](TObject *, const Exception &e) { error = e.Message(); };
    f.other->SetFocus();
    Application->OnException = nullptr;
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(kittest::waitFor([&] { return f.other->Editor()->hasFocus(); }));
}
