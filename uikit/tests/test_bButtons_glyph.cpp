#include "LustrelKit/bButtons.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage frameImage(QRgb fill)
{
    QImage img(5, 5, QImage::Format_RGB32);
    img.fill(fill);
    img.setPixel(0, 0, qRgb(255, 0, 255)); // the rounded outside
    return img;
}

TColor px(const QImage &img, int x, int y)
{
    return QColorToColor(QColor(img.pixel(x, y)));
}

} // namespace

TEST(ButtonLayout, MarginAndSpacingRules)
{
    struct Case
    {
        TButtonLayout layout;
        int margin, spacing;
        TSize glyph, text;
        TPoint glyphPos;
        TRect textBounds;
    };
    // Client 75 x 25 at (0, 0).
    const Case cases[] = {
        // Text only: spacing drops to 0, margin -1 centres: (75 - 20 + 1) div 2 = 28.
        {blGlyphLeft, -1, 4, {0, 0}, {20, 13}, {28, 13}, {28, 6, 48, 19}},
        // Glyph 16 x 16 and text 30: margin (75 - 50 + 1) div 2 = 13.
        {blGlyphLeft, -1, 4, {16, 16}, {30, 13}, {13, 5}, {33, 6, 63, 19}},
        // Both -1: (75 - 46) div 3 = 9.
        {blGlyphLeft, -1, -1, {16, 16}, {30, 13}, {9, 5}, {34, 6, 64, 19}},
        // Spacing -1 only: (75 - (2 + 16) - 30) div 2 = 13.
        {blGlyphLeft, 2, -1, {16, 16}, {30, 13}, {2, 5}, {31, 6, 61, 19}},
        // Glyph on the right, fixed margin.
        {blGlyphRight, 3, 4, {16, 16}, {30, 13}, {56, 5}, {22, 6, 52, 19}},
        // Glyph on top: vertical axis (25 - (16 + 4 + 13) + 1) div 2 = -3.
        {blGlyphTop, -1, 4, {16, 16}, {30, 13}, {30, -3}, {23, 17, 53, 30}},
    };
    for (const Case &c : cases) {
        const auto r = kit::calcButtonLayout(TRect(0, 0, 75, 25), TPoint(0, 0), c.glyph, c.text,
                                             c.layout, c.margin, c.spacing, false);
        EXPECT_EQ(r.glyphPos, c.glyphPos) << int(c.layout) << " " << c.margin << " " << c.spacing;
        EXPECT_EQ(r.textBounds, c.textBounds) << int(c.layout) << " " << c.margin;
    }
    // Right-to-left swaps left and right; offsets add the client's corner and the offset.
    const auto rtl = kit::calcButtonLayout(TRect(10, 20, 85, 45), TPoint(1, 1), {16, 16},
                                           {30, 13}, blGlyphLeft, 3, 4, true);
    EXPECT_EQ(rtl.glyphPos, TPoint(10 + 56 + 1, 20 + 5 + 1));
    // The tool button's AutoSize rule rests on this: caption 40 + glyph 16 + spacing 4 + 20.
    const auto tool = kit::calcButtonLayout(TRect(0, 0, 23, 22), TPoint(0, 0), {16, 16}, {40, 13},
                                            blGlyphLeft, -1, 4, false);
    EXPECT_EQ(tool.textBounds.Width() + 16 + 4 + 20, 80);
}

TEST(ButtonFace, GradientRowsAndFivePixelEdges)
{
    const QImage tl = frameImage(qRgb(10, 10, 10)), top = frameImage(qRgb(20, 20, 20)),
                 tr = frameImage(qRgb(30, 30, 30)), right = frameImage(qRgb(40, 40, 40)),
                 br = frameImage(qRgb(50, 50, 50)), bot = frameImage(qRgb(60, 60, 60)),
                 bl = frameImage(qRgb(70, 70, 70)), left = frameImage(qRgb(80, 80, 80));
    const kit::FrameImages f{&tl, &top, &tr, &right, &br, &bot, &bl, &left};
    for (bool pressed : {false, true}) {
        QImage img(75, 25, QImage::Format_RGB32);
        img.fill(qRgb(1, 2, 3));
        {
            TCanvas c(&img);
            kit::paintButtonFace(c, 75, 25, f, pressed);
            c.Release();
        }
        // Top gradient: 5 bands over rows 5..12 (5..13 pressed), first band one step from
        // 0xFDFDFD, last exactly 0xF1F0F1.
        const int botStart = pressed ? 13 : 12;
        EXPECT_EQ(px(img, 30, 5), RGB(251, 250, 251)) << pressed;
        EXPECT_EQ(px(img, 30, botStart - 1), TColor(0xF1F0F1)) << pressed;
        // Bottom gradient over rows 12..19 (13..19 pressed): ends exactly at 0xEDECED.
        EXPECT_EQ(px(img, 30, 19), TColor(0xEDECED)) << pressed;
        EXPECT_NE(px(img, 30, botStart), TColor(0xF1F0F1)) << pressed;
        // Edges stretched 5 pixels wide, corners 1:1 with the magenta key left alone.
        EXPECT_EQ(px(img, 30, 0), RGB(20, 20, 20));
        EXPECT_EQ(px(img, 30, 4), RGB(20, 20, 20));
        EXPECT_EQ(px(img, 30, 20), RGB(60, 60, 60));
        EXPECT_EQ(px(img, 0, 12), RGB(80, 80, 80));
        EXPECT_EQ(px(img, 74, 12), RGB(40, 40, 40));
        EXPECT_EQ(px(img, 0, 0), RGB(1, 2, 3));
        EXPECT_EQ(px(img, 1, 1), RGB(10, 10, 10));
        EXPECT_EQ(px(img, 71, 1), RGB(30, 30, 30));
        EXPECT_EQ(px(img, 71, 21), RGB(50, 50, 50));
        EXPECT_EQ(px(img, 1, 21), RGB(70, 70, 70));
    }
}

TEST(ButtonFace, PressedMovesTheSplitDownOneRow)
{
    const kit::FrameImages none{};
    QImage up(75, 25, QImage::Format_RGB32), down(75, 25, QImage::Format_RGB32);
    for (auto *img : {&up, &down}) {
        img->fill(qRgb(0, 0, 0));
        TCanvas c(img);
        kit::paintButtonFace(c, 75, 25, none, img == &down);
        c.Release();
    }
    // Row 12 belongs to the lower gradient normally, to the upper one when pressed.
    EXPECT_EQ(px(up, 30, 11), TColor(0xF1F0F1));
    EXPECT_NE(px(up, 30, 12), TColor(0xF1F0F1));
    EXPECT_EQ(px(down, 30, 12), TColor(0xF1F0F1));
    EXPECT_EQ(px(up, 30, 12), px(down, 30, 13)); // the first lower band, one row later
    // Nothing drawn outside the two gradient rectangles without frame images.
    EXPECT_EQ(px(up, 0, 12), TColor(0));
    EXPECT_EQ(px(up, 30, 20), TColor(0));
    EXPECT_EQ(px(up, 30, 4), TColor(0));
}

TEST(ButtonGlyph, NumGlyphsFromShapeAndStateImages)
{
    TBitmap strip(64, 16, pf24bit);
    strip.Canvas()->Brush()->SetColor(clOlive);
    strip.Canvas()->FillRect(TRect(0, 0, 64, 16));
    strip.Canvas()->Brush()->SetColor(clBlack);
    strip.Canvas()->FillRect(TRect(4, 4, 12, 12));
    strip.Canvas()->Release();

    TButtonGlyph glyph;
    int changes = 0;
    glyph.OnChange = [&] { ++changes; };
    glyph.SetGlyph(&strip);
    EXPECT_EQ(glyph.NumGlyphs(), 4);
    EXPECT_EQ(glyph.ImageSize(), TSize(16, 16));
    EXPECT_GE(changes, 1);

    TBitmap wide(80, 16, pf24bit);
    glyph.SetGlyph(&wide);
    EXPECT_EQ(glyph.NumGlyphs(), 1); // five images do not fit the four states
    glyph.SetNumGlyphs(9);
    EXPECT_EQ(glyph.NumGlyphs(), 4);
    glyph.SetNumGlyphs(0);
    EXPECT_EQ(glyph.NumGlyphs(), 4);

    glyph.SetGlyph(&strip);
    glyph.SetNumGlyphs(1);
    // The up image masks the olive background out; the disabled one is engraved.
    ASSERT_GE(glyph.CreateButtonGlyph(bsUp), 0);
    const QImage *upImg = glyph.StateImage(bsUp);
    ASSERT_TRUE(upImg);
    EXPECT_EQ(qAlpha(upImg->pixel(0, 0)), 0);
    EXPECT_EQ(upImg->pixel(5, 5) & 0xFFFFFF, 0u);
    ASSERT_GE(glyph.CreateButtonGlyph(bsDisabled), 0);
    const QImage *dis = glyph.StateImage(bsDisabled);
    ASSERT_TRUE(dis);
    EXPECT_EQ(qAlpha(dis->pixel(0, 0)), 0);
    EXPECT_EQ(QColorToColor(QColor(dis->pixel(5, 5))), ColorToRGB(clBtnShadow));
    EXPECT_EQ(QColorToColor(QColor(dis->pixel(12, 12))), ColorToRGB(clBtnHighlight));
    // bsDown falls back to the up image with fewer than three images.
    EXPECT_EQ(glyph.CreateButtonGlyph(bsDown), glyph.CreateButtonGlyph(bsUp));
}

TEST(GlyphCache, ListsPerSizeAndSlotReuse)
{
    TGlyphCache *cache = TGlyphCache::instance();
    TGlyphList *a = cache->GetList(16, 16);
    EXPECT_EQ(cache->GetList(16, 16), a);
    TGlyphList *b = cache->GetList(20, 18);
    EXPECT_NE(a, b);
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    const int i0 = a->AddMasked(img, clWhite);
    const int i1 = a->AddMasked(img, clWhite);
    EXPECT_EQ(a->Count(), 2);
    a->Delete(i0);
    EXPECT_EQ(a->AddMasked(img, clWhite), i0);
    a->Delete(i0);
    a->Delete(i1);
    cache->ReturnList(a);
    cache->ReturnList(b);
    EXPECT_TRUE(cache->Empty());
    TGlyphCache::releaseIfEmpty();
    EXPECT_EQ(TGlyphCache::existing(), nullptr);
}
