// The skin catalogue: every name at its size, the key where frames need it, and a sheet of
// all pieces for a person to judge the look.

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bGraphics.h"

#include "kit_test_util.h"

#include "qlnplatform/Forms.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// One expected skin: the name to load, its size at 1x, and whether it belongs to a frame.
struct Entry
{
    QString name;
    int w, h;
    bool frame; // magenta outside the rounded outline
};

// Builds the names from a piece and a state suffix, 75 entries in all. The push button alone gives
// 32: eight pieces for each of four suffixes, such as bBtnTopLeftH.
std::vector<Entry> catalogue()
{
    std::vector<Entry> e;
    const char *pieces[8] = {"TopLeft", "Top", "TopRight", "Right", "BotRight", "Bot", "BotLeft", "Left"};
    for (const char *s : {"", "H", "P", "D"})
        for (const char *p : pieces)
            e.push_back({QStringLiteral("bBtn") + p + s, 5, 5, true});
    for (const char *p : pieces)
        e.push_back({QStringLiteral("bEdit") + p, 4, 4, true});
    for (const char *s : {"", "H"}) {
        for (const char *p : {"TopLeft", "TopRight", "BotRight", "BotLeft"})
            e.push_back({QStringLiteral("bToolBtn") + p + s, 4, 5, true});
        e.push_back({QStringLiteral("bToolBtnLeftFill") + s, 8, 8, false});
        e.push_back({QStringLiteral("bToolBtnRightFill") + s, 9, 8, false});
    }
    for (const char *p : {"TopLeft", "TopRight", "BotLeft", "BotRight"})
        e.push_back({QStringLiteral("bBar") + p, 5, 5, true});
    e.push_back({"bBarLeftFill", 8, 8, false});
    e.push_back({"bBarRightFill", 9, 8, false});
    e.push_back({"bBarDots", 3, 12, false});
    for (const char *s : {"", "H", "P"}) {
        e.push_back({QStringLiteral("bPageScrollLeft") + s, 7, 9, false});
        e.push_back({QStringLiteral("bPageScrollRight") + s, 7, 9, false});
    }
    for (const char *s : {"Unchecked", "Checked", "Grayed", "Disabled", "Hovered"})
        e.push_back({QStringLiteral("bCheck") + s, 15, 15, false});
    for (const char *s : {"Unchecked", "Checked", "Disabled", "Hovered"})
        e.push_back({QStringLiteral("bRadio") + s, 15, 15, false});
    e.push_back({"bSizeGrip", 10, 10, false});
    return e;
}

// Skins that must cover their whole rectangle, so not one pixel may have the key colour.
const std::vector<Entry> opaque = {{"bWallpaper", 456, 35, false}, {"bPageNormal", 456, 35, false},
                                   {"bCalendarBk", 456, 35, false}, {"bPopupBk", 13, 12, false},
                                   {"bAvatar", 40, 40, false}};

// The order matters to the skin sheet, which places these by index.
const QStringList kinds = {"BBOK", "BBCANCEL", "BBHELP", "BBYES", "BBNO", "BBCLOSE", "BBABORT", "BBRETRY", "BBIGNORE", "BBALL"};

// qRgb sets alpha to 255, so a direct comparison with pixel() also demands an opaque pixel.
const QRgb Key = qRgb(255, 0, 255);

// Counts key pixels by colour alone; the mask drops alpha. Each comparison adds 0 or 1.
int keyCount(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (Key & 0xFFFFFF);
    return n;
}

} // namespace

// Checks three groups by different rules: keyed pieces, opaque backgrounds and button glyphs. The
// ASSERT lines stop the test before a null image or one of the wrong size is read further.
TEST(LustrelMedia, EveryCatalogueImageHasItsSizeAndKey)
{
    for (const Entry &e : catalogue()) {
        const QImage img = LoadSkinImage(e.name);
        ASSERT_FALSE(img.isNull()) << e.name.toStdString();
        EXPECT_EQ(img.size(), QSize(e.w, e.h)) << e.name.toStdString();
        const bool corner = e.name.contains("TopLeft") || e.name.contains("TopRight") ||
                            e.name.contains("BotLeft") || e.name.contains("BotRight");
        // The straight edges of a frame may be solid, so only corners and the pieces outside
        // frames must contain the key.
        if (corner || !e.frame) {
            EXPECT_GT(keyCount(img), 0) << e.name.toStdString();
        }
        // A piece made of nothing but key would draw nothing.
        EXPECT_LT(keyCount(img), e.w * e.h) << e.name.toStdString();
    }
    // corners are keyed at their outer corner pixel
    for (const char *s : {"", "H", "P", "D"}) {
        // These pieces are 5 x 5, so the last column and row are 4. Each corner is tested at the
        // pixel farthest from the button's middle.
        EXPECT_EQ(LoadSkinImage(QStringLiteral("bBtnTopLeft") + s).pixel(0, 0), Key);
        EXPECT_EQ(LoadSkinImage(QStringLiteral("bBtnTopRight") + s).pixel(4, 0), Key);
        EXPECT_EQ(LoadSkinImage(QStringLiteral("bBtnBotLeft") + s).pixel(0, 4), Key);
        EXPECT_EQ(LoadSkinImage(QStringLiteral("bBtnBotRight") + s).pixel(4, 4), Key);
    }
    EXPECT_EQ(LoadSkinImage("bEditTopLeft").pixel(0, 0), Key);
    for (const Entry &e : opaque) {
        const QImage img = LoadSkinImage(e.name);
        ASSERT_EQ(img.size(), QSize(e.w, e.h)) << e.name.toStdString();
        EXPECT_EQ(keyCount(img), 0) << e.name.toStdString();
    }
    for (const QString &k : kinds) {
        const QImage img = LoadSkinImage(k);
        ASSERT_FALSE(img.isNull()) << k.toStdString();
        // Two square glyphs lie side by side, hence twice as wide as high.
        EXPECT_EQ(img.width(), 2 * img.height()) << k.toStdString(); // normal and disabled
        EXPECT_EQ(img.pixel(0, img.height() - 1), Key);               // the glyph's transparent colour
    }
    const QImage busy = LoadSkinImage("bBusyAnimation");
    EXPECT_EQ(busy.size(), QSize(272, 1440));
    EXPECT_EQ(busy.pixel(0, 0), Key);
}

TEST(LustrelMedia, NamesMatchWithoutCaseAndMissingOnesAreNull)
{
    EXPECT_EQ(LoadSkinImage("BBTNTOPLEFT"), LoadSkinImage("bBtnTopLeft"));
    EXPECT_EQ(LoadSkinImage("bbok"), LoadSkinImage("BBOK"));
    EXPECT_TRUE(LoadSkinImage("bNoSuchSkin").isNull());
    EXPECT_TRUE(kit::skinImageNames().contains("bWallpaper"));

    TBitmap bmp;
    EXPECT_FALSE(LoadSkinBitmap(&bmp, "bNoSuchSkin"));
    // The same bitmap is used again after the failed load, so a failure must leave it fit for
    // another load.
    ASSERT_TRUE(LoadSkinBitmap(&bmp, "bwallpaper"));
    EXPECT_EQ(bmp.Width(), 456);
    EXPECT_EQ(bmp.Height(), 35);
    TBitmap viaPlatform; // the platform finds the same resource by name
    viaPlatform.LoadFromResourceName("BWALLPAPER");
    EXPECT_EQ(viaPlatform.Width(), 456);
}

// Writes uikit_skin_sheet.png into the build folder: every piece at 8x on a neutral grey,
// the wallpaper stretched to 800 pixels as a form draws it, and a few controls assembled
// from the pieces with the face gradients the controls use.
TEST(LustrelMedia, SkinSheetForReview)
{
    // Mostly a picture for the eye: the test itself fails only if the sheet cannot be saved or the
    // stretched wallpaper loses its stripes.
    const int scale = 8;
    std::vector<std::pair<QString, QImage>> pieces;
    for (const Entry &e : catalogue())
        pieces.emplace_back(e.name, LoadSkinImage(e.name));
    for (const QString &k : kinds)
        pieces.emplace_back(k, LoadSkinImage(k));
    // The 456 pixel wide backgrounds are left out: at 8x they would need 3648 pixels, more than
    // the sheet's width.
    for (const char *n : {"bPopupBk", "bAvatar"})
        pieces.emplace_back(n, LoadSkinImage(n));

    const int sheetW = 1640;
    // flow layout of the 8x pieces
    int x = 10, y = 10, rowH = 0;
    // Places are worked out before the sheet exists, because its height depends on where the last
    // row ends.
    std::vector<QRect> places;
    for (const auto &[name, img] : pieces) {
        const QSize s = img.size() * scale;
        // A 5 x 5 piece is 40 wide here and moves x on by 102, so 16 fit in a row: the 16th starts
        // at 1540, and the next would start at 1642 and wraps.
        if (x + s.width() + 10 > sheetW) {
            x = 10;
            // The gap of 26 leaves room for the name written under each piece.
            y += rowH + 26;
            rowH = 0;
        }
        places.emplace_back(QPoint(x, y), s);
        // At least 90 wide, so that the name under a narrow piece has some room.
        x += std::max(s.width(), 90) + 12;
        rowH = std::max(rowH, s.height());
    }
    const int piecesBottom = y + rowH + 30;
    const int wallTop = piecesBottom + 10;
    // Below the pieces come the wallpaper, 105 high, then after a gap of 20 the demo, 200 high.
    // That ends 325 below wallTop, within the 470 reserved.
    QImage sheet(sheetW, wallTop + 35 * 3 + 3 * 35 + 260, QImage::Format_RGB32);
    sheet.fill(qRgb(128, 128, 128));
    QPainter p(&sheet);
    QFont f("DejaVu Sans");
    f.setPixelSize(11);
    p.setFont(f);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QImage &img = pieces[i].second;
        // Fast scaling repeats pixels without blending, so each skin pixel shows as a clear 8 x 8
        // square.
        QImage big = img.scaled(img.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        p.drawImage(places[i].topLeft(), big);
        p.setPen(Qt::white);
        p.drawText(places[i].left(), places[i].bottom() + 15, pieces[i].first);
    }
    // Only one painter may be active on an image, so this one ends before q begins on the same
    // sheet.
    p.end();

    // wallpaper stretched to 800 and repeated down, through TbBitmap32 as the form does
    TbBitmap32 wall, cache(800, 35 * 3);
    wall.Assign(LoadSkinImage("bWallpaper"));
    wall.SetStretchFilter(sfLinear);
    // Each pass stretches the full 456 x 35 source across 800 pixels but keeps its height.
    for (int k = 0; k < 3; ++k)
        wall.DrawTo(&cache, TRect(0, k * 35, 800, k * 35 + 35), TRect(0, 0, 456, 35));
    QImage wallImg = cache.ToImage();
    QPainter q(&sheet);
    q.drawImage(10, wallTop, wallImg);

    // a small window: wallpaper, a push button in four states, an edit frame, a check box
    const int demoTop = wallTop + 35 * 3 + 20;
    QImage demo(800, 200, QImage::Format_RGB32);
    {
        TbBitmap32 bg(800, 200);
        // Six strips: the last covers rows 175 to 210 and so runs past the bottom at 200.
        for (int k = 0; k * 35 < 200; ++k)
            wall.DrawTo(&bg, TRect(0, k * 35, 800, k * 35 + 35), TRect(0, 0, 456, 35));
        // The background goes in before the canvas is made, so that everything after it draws on
        // top.
        demo = bg.ToImage().convertToFormat(QImage::Format_RGB32);
    }
    TCanvas c(&demo);
    const char *sets[4] = {"", "H", "P", "D"};
    for (int b = 0; b < 4; ++b) {
        const int W = 75, H = 25, L = 20 + b * 95, T = 20;
        // Moving the origin lets each button be drawn from 0, 0. The four start at x = 20, 115,
        // 210 and 305.
        c.SetViewportOrg(L, T);
        // The pressed state (P) has the meeting line of its two gradients one row lower.
        const int split = b == 2 ? 1 : 0;
        // With H = 25 the upper gradient ends before row 13 and the lower starts at row 12, so
        // they share one row and leave no gap. Pressed, the values are 14 and 13.
        FillGradientX(&c, TRect(1, 5, W - 1, (H + 1) / 2 + split), 5, TColor(0xFDFDFD), TColor(0xF1F0F1), gdVertical);
        FillGradientX(&c, TRect(1, H / 2 + split, W - 1, H - 5), 5, TColor(0xE0DEE0), TColor(0xEDECED), gdVertical);
        auto img = [&](const char *piece) { return LoadSkinImage(QStringLiteral("bBtn") + piece + sets[b]); };
        // The frame goes over the gradients. Corners keep their size, while the edges stretch
        // between them: Top grows from 5 to 65 pixels wide.
        bDrawImage(&c, 0, 0, 5, 5, img("TopLeft"));
        bDrawImage(&c, W - 5, 0, 5, 5, img("TopRight"));
        bDrawImage(&c, 0, H - 5, 5, 5, img("BotLeft"));
        bDrawImage(&c, W - 5, H - 5, 5, 5, img("BotRight"));
        bDrawImageStretch(&c, TRect(5, 0, W - 5, 5), 5, 5, img("Top"));
        bDrawImageStretch(&c, TRect(5, H - 5, W - 5, H), 5, 5, img("Bot"));
        bDrawImageStretch(&c, TRect(0, 5, 5, H - 5), 5, 5, img("Left"));
        bDrawImageStretch(&c, TRect(W - 5, 5, W, H - 5), 5, 5, img("Right"));
        c.Font()->SetName("MS Sans Serif");
        // A clear brush keeps the text from painting a background over the face.
        c.Brush()->SetStyle(bsClear);
        TRect tr(0, 0, W, H);
        c.DrawText(QStringLiteral("Button"), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    {
        // an input frame 160 x 24
        const int W = 160, H = 24;
        c.SetViewportOrg(420, 20);
        // The button loop left the brush clear, and the fill needs a solid one.
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(clWhite);
        // Fills only the space inside the 4 pixel border, columns 4 to 155 and rows 4 to 19.
        c.FillRect(TRect(4, 4, W - 4, H - 4));
        auto img = [&](const char *piece) { return LoadSkinImage(QStringLiteral("bEdit") + piece); };
        bDrawImage(&c, 0, 0, 4, 4, img("TopLeft"));
        bDrawImage(&c, W - 4, 0, 4, 4, img("TopRight"));
        bDrawImage(&c, 0, H - 4, 4, 4, img("BotLeft"));
        bDrawImage(&c, W - 4, H - 4, 4, 4, img("BotRight"));
        bDrawImageStretch(&c, TRect(4, 0, W - 4, 4), 4, 4, img("Top"));
        bDrawImageStretch(&c, TRect(4, H - 4, W - 4, H), 4, 4, img("Bot"));
        bDrawImageStretch(&c, TRect(0, 4, 4, H - 4), 4, 4, img("Left"));
        bDrawImageStretch(&c, TRect(W - 4, 4, W, H - 4), 4, 4, img("Right"));
    }
    c.SetViewportOrg(600, 24);
    int cx = 0;
    for (const char *n : {"bCheckUnchecked", "bCheckChecked", "bCheckHovered", "bRadioChecked", "bRadioUnchecked"}) {
        bDrawImage(&c, cx, 0, 15, 15, LoadSkinImage(n));
        // 15 for the glyph and 7 for the gap.
        cx += 22;
    }
    // tool button pill 90 x 24 (normal) with its fills and corners
    for (int hot = 0; hot < 2; ++hot) {
        const int W = 90, H = 24;
        c.SetViewportOrg(20 + hot * 110, 70);
        const TColor top = hot ? TColor(0xC7C2BB) : TColor(0xF0F0F0), bot = hot ? TColor(0xABA397) : TColor(0xD9D9D9);
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(top);
        c.FillRect(TRect(1, 1, W - 1, (H + 1) / 2));
        // The upper half is flat and the gradient fills the lower one. Its step count equals its
        // height, 23 - 12 = 11, which allows one colour per row.
        FillGradientX(&c, TRect(1, H / 2, W - 1, H - 1), H - 1 - H / 2, top, bot, gdVertical);
        const QString s = hot ? "H" : "";
        // The left fill starts at the middle row and goes down; the right one ends there, in rows
        // 4 to 11.
        bDrawImage(&c, 1, H / 2, 8, 8, LoadSkinImage("bToolBtnLeftFill" + s));
        bDrawImage(&c, W - 1 - 8, H / 2 - 8, 8, 8, LoadSkinImage("bToolBtnRightFill" + s));
        auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
            c.Pen()->SetColor(col);
            c.MoveTo(x1, y1);
            c.LineTo(x2, y2);
        };
        // The outline must come before the corners: the ends of these lines lie in the corner
        // areas, and the corner pieces then draw over them.
        line(TColor(0x8D8D8D), 0, H - 3, 0, 2);
        line(TColor(0x8D8D8D), 3, 1, W - 3, 1);
        line(TColor(0x8D8D8D), W - 1, 3, W - 1, H - 3);
        line(TColor(0x8D8D8D), 3, H - 2, W - 3, H - 2);
        line(TColor(0xACACAC), 3, 0, W - 3, 0);
        line(TColor(0xC9C9C9), 3, H - 1, W - 3, H - 1);
        bDrawImage(&c, 0, 0, 4, 5, LoadSkinImage("bToolBtnTopLeft" + s));
        bDrawImage(&c, 0, H - 5, 4, 5, LoadSkinImage("bToolBtnBotLeft" + s));
        bDrawImage(&c, W - 4, 0, 4, 5, LoadSkinImage("bToolBtnTopRight" + s));
        bDrawImage(&c, W - 4, H - 5, 4, 5, LoadSkinImage("bToolBtnBotRight" + s));
        c.Brush()->SetStyle(bsClear);
        TRect tr(0, 0, W, H);
        c.DrawText(QStringLiteral("Tools"), tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    c.SetViewportOrg(250, 60);
    // Cuts one 60 row strip out of the tall animation image, rows 360 to 419, and leaves out its
    // key coloured pixels.
    StretchBltTransparent(&c, 0, 0, 272, 60, LoadSkinImage("bBusyAnimation"), 0, 60 * 6, 272, 60, clSkinTransparent);
    c.SetViewportOrg(540, 60);
    bDrawImage(&c, 0, 0, 40, 40, LoadSkinImage("bAvatar"));
    c.SetViewportOrg(600, 60);
    for (int k = 0; k < 10; ++k)
        bDrawImage(&c, (k % 5) * 36, (k / 5) * 20, 32, 16, LoadSkinImage(kinds[k]));
    // The canvas lets go of the demo before the sheet's painter reads it.
    c.Release();
    q.drawImage(10, demoTop, demo);
    // the same demo at 2x, to see the joins
    q.drawImage(820, wallTop, demo.copy(0, 0, 400, 110).scaled(800, 220, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    q.end();

    const QString path = QStringLiteral(QLN_BINARY_DIR) + QStringLiteral("/uikit_skin_sheet.png");
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
    // the stretched wallpaper keeps its stripes: rows differ, columns change slowly
    EXPECT_NE(wallImg.pixel(400, 0), wallImg.pixel(400, 2));
}

// Every skin has its drawings for 1.25, 1.5 and 2, at the sizes the slicing asks for, and
// a 1x image handed out finds them.
TEST(LustrelMedia, EverySkinHasItsHighDensityVariants)
{
    // Runs over the kit's own name list rather than the catalogue above, so a newly added skin is
    // checked without a change here.
    for (const QString &name : kit::skinImageNames()) {
        const QImage plain = LoadSkinImage(name);
        EXPECT_EQ(kit::skinVariantRatios(name), (QStringList{"1.25", "1.5", "2"})) << name.toStdString();
        for (const double r : {1.25, 1.5, 2.0}) {
            const QImage v = kit::LoadSkinVariant(name, r);
            // Halves round up: a 5 pixel side becomes 6 at 1.25, 8 at 1.5 and 10 at 2.
            const QSize want(int(std::floor(plain.width() * r + 0.5)), int(std::floor(plain.height() * r + 0.5)));
            EXPECT_EQ(v.size(), want) << name.toStdString() << " at " << r;
            // Equal cache keys mean the same shared image, not just equal pixels. The variant must
            // therefore be found from the plain image alone and come from a store, not be loaded
            // afresh.
            EXPECT_EQ(kit::skinVariantFor(plain, r).cacheKey(), v.cacheKey()) << name.toStdString();
        }
        // a ratio between two drawings takes the finer one; an ordinary screen none
        EXPECT_EQ(kit::LoadSkinVariant(name, 1.3).size(), kit::LoadSkinVariant(name, 1.5).size());
        EXPECT_TRUE(kit::skinVariantFor(plain, 1.0).isNull());
    }
    EXPECT_TRUE(kit::skinVariantFor(QImage(5, 5, QImage::Format_RGB32), 1.5).isNull()); // no skin
}

// A push button's left edge rendered at 1.5: the outline one device pixel wide and no
// column doubled, as the 1x look has it.
TEST(LustrelMedia, ButtonEdgeAtOneAndAHalfIsOneDevicePixel)
{
    // The pixel ratio belongs to the screen the process starts with, so the check runs in a child.
    // The string must match the name of the test below, or the child would not run it.
    const childtest::Result r = kittest::runOnScreen(QStringLiteral("LustrelMedia.ButtonEdgeAtRatioChild"), 1.5);
    EXPECT_TRUE(r.passed()) << r.output.toStdString();
}

// The body of the test above. It does its work only in the child; an ordinary run skips it.
TEST(LustrelMedia, ButtonEdgeAtRatioChild)
{
    QLN_SKIP_UNLESS_CHILD();
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *b = new TLustrelButton(&form);
    b->SetParent(&form);
    // At 1.5 the left edge falls at 16.5, between two device pixels, which is where rounding could
    // double or lose a column.
    b->SetBounds(11, 11, 75, 25);
    b->SetCaption(QStringLiteral("OK"));
    form.Show();
    ASSERT_TRUE(kittest::waitFor([&] { return form.isVisible(); }));
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The pixel positions below are in device pixels and hold only for this ratio.
    ASSERT_DOUBLE_EQ(shot.devicePixelRatio(), 1.5);
    // Saves the grab for a look by eye when QLN_SHOT gives a file name.
    if (!qEnvironmentVariableIsEmpty("QLN_SHOT"))
        shot.save(qEnvironmentVariable("QLN_SHOT"));
    // The expected colours come from the 1.5 drawing itself, so a redrawn skin needs no new
    // numbers here. Alpha is forced to 255 on both sides so that only colour counts.
    const QImage edge = kit::LoadSkinVariant(QStringLiteral("bBtnLeft"), 1.5);
    const QRgb outline = edge.pixel(0, 3) | 0xFF000000u, light = edge.pixel(1, 3) | 0xFF000000u;
    // 16.5 rounds up to 17.
    const int x0 = int(std::floor(11 * 1.5 + 0.5)); // the button's first device column
    // Rows 26 to 44: the button spans 17 to 54, and 9 rows are left off at each end because a 5
    // pixel corner takes 8 there.
    for (int y = int(std::floor(11 * 1.5 + 0.5)) + 9; y < int(std::floor(36 * 1.5 + 0.5)) - 9; ++y) {
        // Column 17 is the outline and 18 the light line. The two unequal checks prove that
        // neither spreads into the next column.
        EXPECT_EQ(shot.pixel(x0, y) | 0xFF000000u, outline) << y;
        EXPECT_NE(shot.pixel(x0 + 1, y) | 0xFF000000u, outline) << y;
        EXPECT_EQ(shot.pixel(x0 + 1, y) | 0xFF000000u, light) << y;
        EXPECT_NE(shot.pixel(x0 + 2, y) | 0xFF000000u, light) << y;
    }
}
