/*
 * Paints a bar whose child controls sit in bands, stacked in rows of m_rowSize pixels. The row of
 * a control comes from its own Top, so Bands() derives the layout from the current positions, and
 * AlignControls then snaps the controls into those bands and fits the bar's height to the rows.
 * Painting uses two cached images: m_frame for the border, drawn in paintEvent, and m_background
 * for the client area, drawn in Paint. A setter that changes what an image shows has to clear it,
 * and Resize clears both.
 */
#include "LustrelKit/bControlBar.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bGraphics.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kBorder = 7;

// The enum value is the index into names, so both must keep the same order.
const QImage &barImage(TLustrelBarImages slot)
{
    static const char *const names[] = {"bWallpaper",   "bBarTopLeft",  "bBarTopRight",
                                        "bBarBotLeft",  "bBarBotRight", "bBarLeftFill",
                                        "bBarRightFill", "bBarDots"};
    return kit::skinImage(QString::fromLatin1(names[slot]));
}
} // namespace

TLustrelBar::TLustrelBar(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
    setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    SetBounds(Left(), Top(), 300, m_rowSize + 2 * kBorder);
    SetAlign(alTop);
}

TLustrelBar::~TLustrelBar() = default;

void TLustrelBar::updateBackground() { setAutoFillBackground(false); }

void TLustrelBar::SetLocked(bool value)
{
    // Locking just hides the dots; the bands keep the 8 pixels reserved on the left, so no new
    // layout is needed.
    m_locked = value;
    Invalidate();
}

void TLustrelBar::SetShowBottomDivider(bool value)
{
    m_showBottomDivider = value;
    m_frame = QImage();
    Invalidate();
}

void TLustrelBar::SetRowSize(int value)
{
    // Positions are divided by the row size, so a value below 1 is refused.
    if (value < 1 || value == m_rowSize)
        return;
    m_rowSize = value;
    m_background = QImage();
    Realign();
    Invalidate();
}

std::vector<TLustrelBand> TLustrelBar::Bands() const
{
    // Within a row the bands keep the order the controls were put into the bar.
    std::vector<TControl *> list;
    for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i)->Visible())
            list.push_back(Controls(i));
    std::stable_sort(list.begin(), list.end(), [this](TControl *a, TControl *b) {
        return a->Top() / m_rowSize < b->Top() / m_rowSize;
    });
    std::vector<TLustrelBand> bands;
    int row = -1, x = 0;
    for (TControl *c : list) {
        // With rows of 30, a control at Top 35 is in row 1. If it is 100 wide and first there, its
        // band runs from 0 to 117 and the next one starts at 117. A negative Top counts as row 0.
        const int r = std::max(0, c->Top() / m_rowSize);
        if (r != row) {
            row = r;
            x = 0;
        }
        TLustrelBand b;
        b.Control = c;
        b.Rect = TRect(x, r * m_rowSize, x + 8 + c->Width() + 9, (r + 1) * m_rowSize);
        x = b.Rect.Right;
        bands.push_back(b);
    }
    return bands;
}

void TLustrelBar::AlignControls(TControl *AControl, TRect &Rect)
{
    // SetBounds below can trigger another layout; the flag makes that nested call return.
    if (m_laying)
        return;
    m_laying = true;
    int rows = 1;
    for (const TLustrelBand &b : Bands()) {
        TControl *c = b.Control;
        const int top = b.Rect.Top + (m_rowSize - c->Height()) / 2;
        if (c->Left() != b.Rect.Left + 8 || c->Top() != top)
            c->SetBounds(b.Rect.Left + 8, top, c->Width(), c->Height());
        // Empty rows above a control count too: a single control in row 2 makes three rows.
        rows = std::max(rows, b.Rect.Bottom / m_rowSize);
    }
    m_laying = false;
    (void)AControl;
    (void)Rect;
    const int h = rows * m_rowSize + 2 * kBorder;
    if (Height() != h)
        SetBounds(Left(), Top(), Width(), h);
}

void TLustrelBar::buildFrame()
{
    const int W = Width(), H = Height();
    m_frame = QImage(W, H, QImage::Format_RGB32);
    m_frame.fill(ColorToQColor(clBtnFace));
    const QImage &wall = barImage(bbiBackground);
    if (!wall.isNull()) {
        TBitmap tile;
        tile.SetImage(wall);
        TbBitmap32 target(W, H);
        // With Left 250 and a wallpaper 200 wide the offset is 50 and the width at most 150, so
        // together they do not reach past the wallpaper's right edge.
        kit::fillWallpaper(target, tile, std::max(0, Left()) % wall.width(),
                           std::min(wall.width() - std::max(0, Left()) % wall.width(),
                                    std::max(1, std::min(wall.width(), W))));
        m_frame = target.ToImage().convertToFormat(QImage::Format_RGB32);
    }
    // The canvas is opened after the wallpaper step, because that step replaces m_frame as a
    // whole.
    TCanvas c(&m_frame);
    auto line = [&c](TColor col, int x1, int y1, int x2, int y2) {
        c.Pen()->SetColor(col);
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    if (m_showBottomDivider) {
        line(TColor(0x858585), 0, H - 2, W, H - 2);
        line(TColor(0xC4C4C4), 0, H - 1, W, H - 1);
    }
    line(TColor(0x8D8D8D), 6, H - 9, 6, 9);
    line(TColor(0x8D8D8D), 9, 6, W - 7, 6);
    line(TColor(0x8D8D8D), W - 7, 9, W - 7, H - 9);
    line(TColor(0x8D8D8D), 9, H - 7, W - 9, H - 7);
    line(TColor(0xACACAC), 5, H - 9, 5, 9);
    line(TColor(0xACACAC), 9, 5, W - 9, 5);
    line(TColor(0xD7D7D7), W - 6, 9, W - 6, H - 9);
    line(TColor(0xD7D7D7), 9, H - 6, W - 9, H - 6);
    kit::drawSkin(c, 5, 5, &barImage(bbiTopLeft));
    kit::drawSkin(c, W - 10, 5, &barImage(bbiTopRight));
    kit::drawSkin(c, 5, H - 10, &barImage(bbiBotLeft));
    kit::drawSkin(c, W - 10, H - 10, &barImage(bbiBotRight));
    c.Release();
}

void TLustrelBar::buildBackground()
{
    const int W = ClientWidth(), H = ClientHeight();
    // Paint compares the cache with the client size plus 1; both places must agree, or each paint
    // would rebuild it.
    m_background = QImage(W + 1, H + 1, QImage::Format_RGB32);
    m_background.fill(QColor(0xF0, 0xF0, 0xF0));
    TCanvas c(&m_background);
    // Rounded up, so a partly visible last row is painted too: height 70 with rows of 30 gives 3.
    const int rows = (H + m_rowSize - 1) / m_rowSize;
    for (int k = 0; k < rows; ++k) {
        const int top = k * m_rowSize;
        const int lower = top + m_rowSize / 2;
        kit::fillGradient(c, TRect(0, lower, W, top + m_rowSize), std::max(1, m_rowSize / 2),
                          TColor(0xF0F0F0), TColor(0xD9D9D9));
        kit::drawSkin(c, 0, lower, &barImage(bbiLeftFill));
        const QImage &rf = barImage(bbiRightFill);
        if (!rf.isNull())
            kit::drawSkinStretch(c, TRect(W - 9, lower - 8, W - 1, lower), &rf, 8, 8);
        if (k >= 1) {
            c.Pen()->SetColor(TColor(0xC8C8C8));
            c.MoveTo(0, top);
            c.LineTo(W, top);
        }
    }
    // The client area starts kBorder inside the bar, so -2 is bar position 5, where buildFrame
    // draws the same top left piece.
    kit::drawSkin(c, -2, -2, &barImage(bbiTopLeft));
    kit::drawSkin(c, W - 4, -2, &barImage(bbiTopRight));
    kit::drawSkin(c, -2, H - 4, &barImage(bbiBotLeft));
    kit::drawSkin(c, W - 4, H - 4, &barImage(bbiBotRight));
    c.Release();
}

void TLustrelBar::paintEvent(QPaintEvent *e)
{
    // The non-client frame: painted around the contents rectangle, from its own cache.
    if (m_frame.isNull() || m_frame.size() != size())
        buildFrame();
    {
        // The inner block ends this painter before the inherited paintEvent runs, as Qt allows one
        // active painter on a widget.
        QPainter p(this);
        const QRegion outside = QRegion(rect()) - QRegion(contentsRect());
        p.setClipRegion(outside);
        p.drawImage(0, 0, m_frame);
    }
    TCustomControl::paintEvent(e);
}

void TLustrelBar::Paint()
{
    if (m_background.isNull() || m_background.width() != ClientWidth() + 1 ||
        m_background.height() != ClientHeight() + 1)
        buildBackground();
    TCanvas &c = *Canvas();
    c.drawImage(0, 0, m_background);
    for (const TLustrelBand &b : Bands()) {
        TRect r = b.Rect;
        if (OnBandPaint)
            OnBandPaint(this, b.Control, &c, r);
        if (!m_locked)
            kit::drawSkin(c, r.Left + 4, r.Top + (r.Height() - 12) / 2 + 1, &barImage(bbiDots));
    }
}

void TLustrelBar::Resize()
{
    m_frame = QImage();
    m_background = QImage();
    TCustomControl::Resize();
    update();
}
