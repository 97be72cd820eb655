/*
 * Draws an edit-style frame around child controls, either from eight skin images or as plain
 * lines. paintControlFrame does the drawing on a given canvas; the control lets it paint into
 * m_cache and Paint copies that image to the screen. SetMargin, SetMode and Resize clear the
 * cache, and CheckCache fills it again at the next paint. The margin and padding also decide the
 * area left to the children.
 */
#include "LustrelKit/bControlFrame.h"

#include "LustrelKit/bButtons.h"

#include <QPainter>

namespace kit {

void blendImage(TCanvas &canvas, int x, int y, const QImage &image)
{
    // The canvas maps logical coordinates through its viewport origin itself.
    if (!canvas.HandleAllocated() || image.isNull())
        return;
    canvas.drawImage(x, y, image);
}

void paintControlFrame(TCanvas &c, const TRect &F, TFrameMode mode, TColor color)
{
    if (mode == fmRounded) {
        // Listed clockwise from the top left; the fi constants index this array, so the order must
        // match them.
        static const char *const names[8] = {"bEditTopLeft",  "bEditTop", "bEditTopRight",
                                             "bEditRight",    "bEditBotRight", "bEditBot",
                                             "bEditBotLeft",  "bEditLeft"};
        const QImage *img[8];
        for (int i = 0; i < 8; ++i)
            img[i] = &skinImage(QString::fromLatin1(names[i]));
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(color);
        // Corner pieces are 4 by 4 and the sides 4 thick, so for F of 100 by 30 at 0,0 the fill
        // covers 4 to 96 across and 4 to 26 down.
        c.FillRect(TRect(F.Left + 4, F.Top + 4, F.Right - 4, F.Bottom - 4));
        drawSkin(c, F.Left, F.Top, img[fiTopLeft]);
        drawSkin(c, F.Right - 4, F.Top, img[fiTopRight]);
        drawSkin(c, F.Left, F.Bottom - 4, img[fiBotLeft]);
        drawSkin(c, F.Right - 4, F.Bottom - 4, img[fiBotRight]);
        drawSkinStretch(c, TRect(F.Left + 4, F.Top, F.Right - 4, F.Top + 4), img[fiTop], 4, 4);
        drawSkinStretch(c, TRect(F.Left + 4, F.Bottom - 4, F.Right - 4, F.Bottom), img[fiBot], 4,
                        4);
        drawSkinStretch(c, TRect(F.Left, F.Top + 4, F.Left + 4, F.Bottom - 4), img[fiLeft], 4, 4);
        drawSkinStretch(c, TRect(F.Right - 4, F.Top + 4, F.Right, F.Bottom - 4), img[fiRight], 4,
                        4);
        return;
    }
    c.Brush()->SetStyle(bsSolid);
    // The line-drawn frame ignores color and fills with white.
    c.Brush()->SetColor(clWhite);
    c.FillRect(F);
    auto poly = [&c](TColor col, std::initializer_list<TPoint> pts) {
        c.Pen()->SetColor(col);
        c.Polyline(std::vector<TPoint>(pts));
    };
    poly(TColor(0x7C7C7C), {TPoint(F.Left, F.Bottom - 1), TPoint(F.Left, F.Top), TPoint(F.Right, F.Top)});
    poly(TColor(0xD6D6D6), {TPoint(F.Left + 1, F.Bottom - 1), TPoint(F.Right - 1, F.Bottom - 1),
                            TPoint(F.Right - 1, F.Top)});
    poly(TColor(0xCCCCCC), {TPoint(F.Left + 1, F.Bottom - 2), TPoint(F.Left + 1, F.Top + 1),
                            TPoint(F.Right - 2, F.Top + 1)});
    poly(TColor(0xF2F2F2), {TPoint(F.Left + 2, F.Bottom - 2), TPoint(F.Right - 2, F.Bottom - 2),
                            TPoint(F.Right - 2, F.Top)});
}

} // namespace kit

TLustrelControlFrame::TLustrelControlFrame(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle((ControlStyle() | csAcceptsControls) & ~TControlStyle(csSetCaption));
    SetBounds(Left(), Top(), 185, 41);
    SetParentColor(false);
    SetColor(clWhite);
    updateBackground();
}

TLustrelControlFrame::~TLustrelControlFrame() = default;

void TLustrelControlFrame::updateBackground() { setAutoFillBackground(false); }

void TLustrelControlFrame::SetPadding(int value)
{
    m_padding = value;
    // Padding moves the children but is not part of the picture, so the cache stays.
    Realign();
}

void TLustrelControlFrame::SetMargin(int value)
{
    m_margin = value;
    m_cache = QImage();
    Realign();
    Invalidate();
}

void TLustrelControlFrame::SetMode(TFrameMode value)
{
    m_mode = value;
    // Replaces any padding set before, so SetPadding has to come after SetMode to last.
    m_padding = value == fmThin ? 2 : 4;
    m_cache = QImage();
    Realign();
    Invalidate();
}

void TLustrelControlFrame::AdjustClientRect(TRect &Rect)
{
    TCustomControl::AdjustClientRect(Rect);
    InflateRect(Rect, -BorderWidth(), -BorderWidth());
    // Rounded with margin 1 and padding 4 takes 5 pixels off each side, on top of BorderWidth.
    const int d = m_mode == fmRounded ? m_margin + m_padding : m_margin - m_padding;
    InflateRect(Rect, -d, -d);
}

void TLustrelControlFrame::CheckCache()
{
    if (!m_cache.isNull())
        return;
    const int W = Width(), H = Height();
    // With an empty size the cache stays null and blendImage draws nothing.
    if (W <= 0 || H <= 0)
        return;
    // Transparent where the frame does not paint, so the parent shows through.
    m_cache = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
    m_cache.fill(Qt::transparent);
    TCanvas c(&m_cache);
    kit::paintControlFrame(c, TRect(m_margin, m_margin, W - m_margin, H - m_margin), m_mode,
                           Color());
    c.Release();
}

void TLustrelControlFrame::Paint()
{
    CheckCache();
    kit::blendImage(*Canvas(), 0, 0, m_cache);
}

void TLustrelControlFrame::Resize()
{
    // The image fits one size, and CheckCache tests just for null, so it has to be dropped here.
    m_cache = QImage();
    TCustomControl::Resize();
}
