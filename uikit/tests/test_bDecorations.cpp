/*
 * These tests put kit controls on a small form with a known background colour, show it, grab the
 * control as an image and compare single pixels with expected values. The link tests go another
 * way: they replace the process-wide launchers with recording lambdas, write the HTML file
 * association into the registry and then send mouse clicks or trigger menu entries. Launchers and
 * registry are shared state, so a test writes the keys it depends on before reading them, and the
 * launcher test resets its hooks at the end.
 */
#include "LustrelKit/bAvatar.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bMainMenuShader.h"
#include "LustrelKit/bWebLink.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Registry.h"

#include "kit_test_util.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {
// Gives the pixel tests a 400 x 200 form whose background they know exactly. Controls take the
// form as owner and parent, so the tests keep plain pointers to them.
struct Host
{
    TForm form{nullptr};
    Host()
    {
        // The parent's colour is switched off first, so that 0x102030 is what shows through
        // wherever a control leaves a gap.
        form.SetParentColor(false);
        form.SetColor(TColor(0x102030));
        form.SetBounds(0, 0, 400, 200);
    }
    void show()
    {
        // A grab needs a visible form, so this waits for the window to report itself visible and
        // does not count on Show alone.
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }
};
} // namespace

// The mode fixes the divider's thickness and the bounds give its length.
TEST(DottedDivider, EtchedAndThin)
{
    Host h;
    auto *d = new TDottedDivider(&h.form);
    d->SetParent(&h.form);
    EXPECT_EQ(d->Width(), 200);
    EXPECT_EQ(d->Height(), 1);
    EXPECT_EQ(d->Color(), clBlack);
    EXPECT_EQ(d->Mode(), dmThin);
    // The bounds ask for a height of 1 before the mode changes; switching to etched must raise it
    // to 2 and keep the length of 300.
    d->SetBounds(10, 10, 300, 1);
    d->SetMode(dmEtched);
    EXPECT_EQ(d->Height(), 2);
    EXPECT_EQ(d->Width(), 300);
    auto *v = new TDottedDivider(&h.form);
    v->SetParent(&h.form);
    // For a vertical divider the thickness is the width, so etching turns 1 x 50 into 2 x 50.
    v->SetOrientation(doVertical);
    v->SetBounds(350, 10, 1, 50);
    v->SetMode(dmEtched);
    EXPECT_EQ(v->Width(), 2);
    EXPECT_EQ(v->Height(), 50);
    h.show();
    const QImage img = shot(d);
    const TColor bg = TColor(0x102030), light = TColor(0xD6D6D6);
    // The etched pattern repeats after three pixels: column 0 is black over light, column 1 light
    // over light, column 2 background in both rows. For x = 4 the remainder is 1, so both rows are
    // light.
    for (int x = 0; x < 300; ++x) {
        const int m = x % 3;
        EXPECT_EQ(pixel(img, x, 0), m == 0 ? clBlack : m == 1 ? light : bg) << x;
        EXPECT_EQ(pixel(img, x, 1), m == 2 ? bg : light) << x;
    }
    EXPECT_EQ(pixel(img, 297, 0), clBlack);
    const QImage vi = shot(v);
    // The vertical pattern is the horizontal one turned: y = 3 starts a new period with black
    // beside light, and y = 4 continues with light.
    EXPECT_EQ(pixel(vi, 0, 3), clBlack);
    EXPECT_EQ(pixel(vi, 0, 4), light);
    EXPECT_EQ(pixel(vi, 1, 3), light);
    // Thin: every second pixel.
    d->SetMode(dmThin);
    // Going back to thin also takes the height back from 2 to 1.
    EXPECT_EQ(d->Height(), 1);
    const QImage thin = shot(d);
    EXPECT_EQ(pixel(thin, 0, 0), clBlack);
    EXPECT_EQ(pixel(thin, 1, 0), bg);
    // Dots sit on even columns, so 298 is the last one in a width of 300.
    EXPECT_EQ(pixel(thin, 298, 0), clBlack);
}

// Each control draws a darker line first and a lighter one second; the samples include the far
// ends to show that the lines run the full length.
TEST(BevelAndShader, TwoLines)
{
    Host h;
    auto *b = new TLustrelBevel(&h.form);
    b->SetParent(&h.form);
    b->SetBounds(10, 50, 100, 2);
    auto *vb = new TLustrelBevel(&h.form);
    vb->SetParent(&h.form);
    vb->SetOrientation(doVertical);
    vb->SetBounds(200, 50, 2, 40);
    auto *s = new TMainMenuShader(&h.form);
    s->SetParent(&h.form);
    // Alignment and height are read without any SetBounds, so these are the shader's own defaults.
    EXPECT_EQ(s->Align(), alTop);
    EXPECT_EQ(s->Height(), 2);
    h.show();
    EXPECT_EQ(pixel(shot(b), 50, 0), TColor(0x858585));
    EXPECT_EQ(pixel(shot(b), 99, 1), TColor(0xC4C4C4));
    EXPECT_EQ(pixel(shot(vb), 0, 20), TColor(0x858585));
    EXPECT_EQ(pixel(shot(vb), 1, 39), TColor(0xC4C4C4));
    EXPECT_EQ(pixel(shot(s), 0, 0), TColor(0x898989));
    // Column 399 is the last of the 400-pixel form, which shows that top alignment stretched the
    // shader over the whole width.
    EXPECT_EQ(pixel(shot(s), 399, 1), TColor(0xB8B8B8));
}

// Compares a label half as wide as its text with a second label that has room for the same
// caption.
TEST(EllipsedLabel, CutsWithAnEllipsis)
{
    Host h;
    auto *wide = new TLabel(&h.form);
    wide->SetParent(&h.form);
    wide->SetCaption(QStringLiteral("Alexandra Konstantinopoulou, Northwind Traders"));
    const int full = wide->Width(); // auto-sized to the whole text
    auto *l = new TEllipsedLabel(&h.form);
    l->SetParent(&h.form);
    // Auto-sizing goes off before the bounds and caption are set; otherwise the caption could
    // widen the label again and nothing would be cut.
    l->SetAutoSize(false);
    l->SetBounds(10, 40, full / 2, 16);
    l->SetCaption(wide->Caption());
    wide->SetBounds(10, 80, full, wide->Height());
    l->Font()->SetColor(clWhite);
    wide->Font()->SetColor(clWhite);
    h.show();
    // The cut text ends in an ellipsis: its last ink columns are dots, ink only in the
    // lower rows, while the full text at the same place still has tall letters.
    const QImage cut = shot(l), all = shot(wide);
    // The top right corner serves as background, because the dots at the end of the cut text leave
    // it free.
    const QRgb bg = cut.pixel(cut.width() - 1, 0);
    auto ink = [&](const QImage &img, int x, int y) { return img.pixel(x, y) != bg; };
    // Ends up as the rightmost column with ink. A blank image leaves -1, which the assertion below
    // rejects before the value is used as a column index.
    int lastInk = -1;
    for (int x = 0; x < cut.width(); ++x)
        for (int y = 0; y < cut.height(); ++y)
            if (ink(cut, x, y))
                lastInk = x;
    ASSERT_GT(lastInk, cut.width() / 2);
    // Starts at the image height, meaning no ink found, and sinks to the highest inked row within
    // the last three inked columns.
    int topInk = cut.height();
    for (int x = lastInk - 2; x <= lastInk; ++x)
        for (int y = 0; y < cut.height(); ++y)
            if (ink(cut, x, y))
                topInk = std::min(topInk, y);
    EXPECT_GT(topInk, 6); // dots sit on the base line
    // The start of the text is drawn as in the uncut label.
    int same = 0;
    for (int y = 0; y < all.height(); ++y)
        same += cut.pixel(2, y) == all.pixel(2, y);
    // One differing row in column 2 is tolerated.
    EXPECT_GE(same, all.height() - 1);
}

TEST(LustrelWebLink, OpenPathsVetoAndCopy)
{
    Host h;
    auto *link = new TLustrelWebLink(&h.form);
    link->SetParent(&h.form);
    link->SetCaption(QStringLiteral("Quillon home"));
    // The quote inside the URL tells the two launch paths apart: a plain open hands it on
    // unchanged, the browser command line gets it as %22.
    link->SetURL(QStringLiteral("https://quillon.example/a\"b"));
    EXPECT_EQ(link->Font()->Color(), TColor(0xFF0000));
    EXPECT_TRUE(link->Font()->Style() & fsUnderline);
    EXPECT_EQ(link->Cursor(), crHandPoint);
    EXPECT_EQ(link->Hint(), QStringLiteral("Click to open in browser"));
    const QList<QAction *> items = link->LinkMenu()->actions();
    // The size must hold before the entries are indexed; the separator counts as one of the four.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Open"));
    EXPECT_EQ(link->LinkMenu()->defaultAction(), items[0]);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Open in &New Window"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Copy Shor&tcut"));

    QStringList opened;
    QStringList started;
    // The first launcher receives a link to open, the second a program with its arguments. Both
    // only record and answer true, so no browser starts. The program and its arguments land in one
    // flat list.
    kit::setLinkLaunchers({[&](const QString &l) {
                               opened << l;
                               return true;
                           },
                           [&](const QString &p, const QStringList &a) {
                               started << p << a;
                               return true;
                           }});
    h.show();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], link->URL());

    // Shift+click: the new-window path through the HTML file association.
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral(".htm"), true));
        reg.WriteString(QString(), QStringLiteral("htmlfile"));
        // Closing the key lets the next path start from the root again and not below .htm.
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("htmlfile\\shell\\open\\command"), true));
        // The association is followed in two steps: .htm names the class, and the class holds the
        // command. The command is split at its quotes and spaces, and %1 is replaced by the link.
        reg.WriteString(QString(), QStringLiteral("\"/opt/browser/bin/browse\" --new-window \"%1\""));
    }
    bool newWindowSeen = false;
    // The handler leaves its last argument alone, so the opening goes ahead and the click can be
    // checked through to the started program.
    link->OnOpenLink = [&](TObject *, const QString &, bool nw, bool &) { newWindowSeen = nw; };
    QTest::mouseClick(link, Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 3));
    EXPECT_TRUE(newWindowSeen);
    EXPECT_EQ(started, (QStringList{QStringLiteral("/opt/browser/bin/browse"),
                                    QStringLiteral("--new-window"),
                                    QStringLiteral("https://quillon.example/a%22b")}));

    // A veto opens nothing.
    opened.clear();
    started.clear();
    // Clearing the by-reference argument is the veto. It must stop both the plain and the
    // new-window menu entry.
    link->OnOpenLink = [&](TObject *, const QString &, bool, bool &allow) { allow = false; };
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(started.isEmpty());

    // Copy Shortcut copies the URL, not the caption.
    items[3]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link->URL());
    // The launchers hold references to local lists, so they are reset before those lists go out of
    // scope.
    kit::setLinkLaunchers({});
}

TEST(LustrelWebLink, BrowserCommandWithoutPlaceholderAppendsTheLink)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral(".htm"), true));
    reg.WriteString(QString(), QStringLiteral("webpage"));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("webpage\\shell\\open\\command"), true));
    // No quotes and no %1 here: the command splits at the space and the link becomes an extra last
    // argument.
    reg.WriteString(QString(), QStringLiteral("browser -x"));
    reg.CloseKey();
    // The space and the semicolon do not split the link; it stays a single list element, so the
    // result has three entries.
    EXPECT_EQ(kit::browserCommand(QStringLiteral("http://a/ b;rm -rf")),
              (QStringList{QStringLiteral("browser"), QStringLiteral("-x"),
                           QStringLiteral("http://a/ b;rm -rf")}));
    // A value of another type counts as blank.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral(".htm"), true));
    // The integer replaces the string "webpage", so there is no class name to follow and the
    // command comes back empty.
    reg.WriteInteger(QString(), 5);
    EXPECT_TRUE(kit::browserCommand(QStringLiteral("http://a/")).isEmpty());
}

TEST(Avatar, SqueezedPictureDefaultAndWhite)
{
    Host h;
    auto *a = new TAvatar(&h.form);
    a->SetParent(&h.form);
    a->SetBounds(10, 10, 40, 40);
    EXPECT_EQ(a->Width(), 40);
    EXPECT_TRUE(a->ShowDefault());
    auto *w = new TAvatar(&h.form);
    w->SetParent(&h.form);
    w->SetBounds(60, 10, 40, 40);
    // Without a picture and without the default image, the control must paint plain white.
    w->SetShowDefault(false);
    // 120 x 90: left half red, right half blue, the top third green.
    QImage pic(120, 90, QImage::Format_RGB32);
    // The row is tested first, so the green band covers both halves; red and blue begin at row 30.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            pic.setPixel(x, y, y < 30 ? qRgb(0, 255, 0) : x < 60 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    TBitmap bmp;
    bmp.SetImage(pic);
    a->Picture()->SetGraphic(&bmp);
    h.show();
    const QImage img = shot(a);
    // Squeezed, aspect not kept: green on top third of 40 rows, red left, blue right.
    EXPECT_GT(qGreen(img.pixel(20, 4)), 200);
    EXPECT_GT(qRed(img.pixel(5, 30)), 200);
    EXPECT_GT(qBlue(img.pixel(35, 30)), 200);
    EXPECT_LT(qRed(img.pixel(35, 30)), 40);
    const QImage white = shot(w);
    // Steps of 13 give 0, 13, 26 and 39, so the outermost rows and columns are sampled too.
    for (int y = 0; y < 40; y += 13)
        for (int x = 0; x < 40; x += 13)
            EXPECT_EQ(pixel(white, x, y), clWhite);
}
