/*
 * Paints a translucent white panel with cut corners and a solid caption strip on top, and hosts
 * child controls inside it. Paint blends a cached overlay image and rebuilds it when it is null or
 * no longer matches the client size. Size, caption and font changes reset the cache to null, so
 * the next paint makes a new one. The caption text is not part of the image and is drawn over it
 * on each paint.
 */
#include "LustrelKit/bGroupBox.h"

#include "LustrelKit/bControlFrame.h"


namespace kit {

// Works on an alpha map that starts at 255, cuts the corners out of it, then writes white pixels
// with that alpha. Rows above strip keep the map's values; the rows from strip down are scaled by
// 100/256, so 255 becomes 99 and 127 becomes 49.
QImage groupBoxOverlay(int W, int H, int strip)
{
    QImage img(W, H, QImage::Format_ARGB32);
    if (W <= 0 || H <= 0)
        return img;
    // The white panel blended with master alpha M gets alpha (a * M) div 256 per pixel.
    auto alphaOf = [](int a, int master) { return (a * master) / 256; };
    std::vector<int> a(size_t(W) * size_t(H), 255);
    auto at = [&](int x, int y) -> int & { return a[size_t(y) * size_t(W) + size_t(x)]; };
    const int corners[4][2] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
    for (const auto &c : corners) {
        // The signs point from the corner into the image, so the same steps serve all four
        // corners.
        const int sx = c[0] == 0 ? 1 : -1, sy = c[1] == 0 ? 1 : -1;
        for (int dy = 0; dy <= 2; ++dy)
            for (int dx = 0; dx + dy <= 2; ++dx)
                if (c[0] + sx * dx >= 0 && c[0] + sx * dx < W && c[1] + sy * dy >= 0 &&
                    c[1] + sy * dy < H)
                    at(c[0] + sx * dx, c[1] + sy * dy) = 0;
        if (W > 3)
            at(c[0] + sx * 3, c[1]) = 0x7F;
        if (H > 3)
            at(c[0], c[1] + sy * 3) = 0x7F;
    }
    for (int y = 0; y < H; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        const int master = y < strip ? 255 : 100;
        for (int x = 0; x < W; ++x) {
            // Full master bypasses the scaling, which would lower 255 to 254.
            const int alpha = master == 255 ? at(x, y) : alphaOf(at(x, y), master);
            row[x] = qRgba(255, 255, 255, alpha);
        }
    }
    return img;
}

} // namespace kit

TLustrelGroupBox::TLustrelGroupBox(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() | csAcceptsControls | csCaptureMouse | csClickEvents |
                    csSetCaption | csDoubleClicks | csReplicatable | csParentBackground);
    SetBounds(Left(), Top(), 185, 105);
    SetTabStop(false);
    updateBackground();
}

TLustrelGroupBox::~TLustrelGroupBox() = default;

void TLustrelGroupBox::updateBackground() { setAutoFillBackground(false); }

// Measures in bold because Paint draws the caption in bold, then puts the canvas font back. Of the
// 8 extra pixels, 4 lie above the text, where Paint starts it.
int TLustrelGroupBox::CaptionStripHeight()
{
    if (Caption().isEmpty())
        return 0;
    TFont bold;
    bold.Assign(*Font());
    bold.SetStyle(bold.Style() | fsBold);
    TCanvas &c = *Canvas();
    TFont saved;
    saved.Assign(*c.Font());
    c.Font()->Assign(bold);
    const int h = c.TextHeight(Caption()) + 8;
    c.Font()->Assign(saved);
    return h;
}

void TLustrelGroupBox::buildCache()
{
    m_cache = kit::groupBoxOverlay(ClientWidth(), ClientHeight(), CaptionStripHeight());
}

void TLustrelGroupBox::Paint()
{
    if (m_cache.isNull() || m_cache.width() != ClientWidth() || m_cache.height() != ClientHeight())
        buildCache();
    TCanvas &c = *Canvas();
    kit::blendImage(c, 0, 0, m_cache);
    if (Caption().isEmpty())
        return;
    c.Font()->Assign(*Font());
    c.Font()->SetStyle(c.Font()->Style() | fsBold);
    c.Brush()->SetStyle(bsClear);
    if (layoutDirection() == Qt::RightToLeft) {
        TRect r(0, 4, ClientWidth() - 10, ClientHeight());
        c.DrawText(Caption(), r, DT_SINGLELINE | DT_RIGHT | DT_RTLREADING);
    } else {
        TRect r(10, 4, ClientWidth(), ClientHeight());
        c.DrawText(Caption(), r, DT_SINGLELINE);
    }
}

void TLustrelGroupBox::AdjustClientRect(TRect &Rect)
{
    TCustomControl::AdjustClientRect(Rect);
    InflateRect(Rect, -10, -10);
    if (!Caption().trimmed().isEmpty()) {
        Canvas()->Font()->Assign(*Font());
        Rect.Top += Canvas()->TextHeight(Caption());
    }
}

void TLustrelGroupBox::Resize()
{
    m_cache = QImage();
    TCustomControl::Resize();
}

void TLustrelGroupBox::TextChanged()
{
    // Paint's own test compares sizes only and would miss a new caption, whose strip height is
    // baked into the image. Realign is needed because AdjustClientRect depends on the caption too.
    m_cache = QImage();
    Realign();
    Invalidate();
}

void TLustrelGroupBox::FontChanged()
{
    TCustomControl::FontChanged();
    m_cache = QImage();
    Realign();
    Invalidate();
}

bool TLustrelGroupBox::DialogChar(QChar ch, TShiftState shift)
{
    // The caption's accelerator focuses the first child that can take it.
    if (IsAccel(ch, Caption()) && CanFocus()) {
        // If no child can take the focus, the character goes on to the base class.
        for (TWinControl *w : TabList())
            if (w->CanFocus()) {
                w->SetFocus();
                return true;
            }
    }
    return TCustomControl::DialogChar(ch, shift);
}
