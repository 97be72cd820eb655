/*
 * Draws a horizontal progress bar from two cached pictures, an empty track and a full bar. The
 * setters only store a number and invalidate; Paint then lets CheckCache build whichever picture
 * is null, draws the track and lays the bar over the filled part. Both pictures depend on the
 * client size, so Resize must drop them before the next paint.
 */
#include "LustrelKit/bProgressBar.h"

#include "LustrelKit/bButtons.h"

TLustrelProgressBar::TLustrelProgressBar(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() | csOpaque);
    SetBounds(Left(), Top(), 200, 17);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TLustrelProgressBar::~TLustrelProgressBar() = default;

void TLustrelProgressBar::updateBackground() { setAutoFillBackground(false); }

void TLustrelProgressBar::SetMax(int value)
{
    m_max = value;
    Invalidate();
}

void TLustrelProgressBar::SetMin(int value)
{
    m_min = value;
    Invalidate();
}

void TLustrelProgressBar::SetPosition(int value)
{
    m_position = value;
    Invalidate();
}

// The 2 pixels taken off are the one-pixel frame at each side, and qint64 keeps the product from
// overflowing. A client width of 200 with position 50 of 100 gives 198 * 50 / 100 = 99.
int TLustrelProgressBar::barWidth(int clientWidth, int position, int max)
{
    if (position <= 0 || max <= 0)
        return 0;
    return int(qint64(clientWidth - 2) * position / max);
}

void TLustrelProgressBar::CheckCache()
{
    const int W = ClientWidth(), H = ClientHeight();
    if (W <= 0 || H <= 0)
        return;
    // Splits the height into two gradient halves. For H = 17, c is 9: the track gradients span
    // rows 1 to 8 and 8 to 15, with the divider at y = 7.
    const int c = (H + 1) / 2;
    if (m_track.isNull()) {
        m_track = QImage(W, H, QImage::Format_RGB32);
        m_track.fill(Qt::white);
        TCanvas t(&m_track);
        kit::fillGradient(t, TRect(1, 1, W - 1, c - 1), std::max(1, c - 2), TColor(0xFFFFFF),
                          TColor(0xF0F0F0));
        kit::fillGradient(t, TRect(1, c - 1, W - 1, 2 * c - 3), std::max(1, c - 2),
                          TColor(0xEFEFEF), TColor(0xFFFFFF));
        t.Pen()->SetColor(TColor(0xE9E9E9));
        t.MoveTo(1, c - 2);
        t.LineTo(W - 1, c - 2);
        t.Brush()->SetStyle(bsSolid);
        t.Brush()->SetColor(TColor(0xA0A0A0));
        t.FrameRect(TRect(0, 0, W, H));
        t.Release();
    }
    // At 2 pixels or less the frame leaves no room inside, so no bar picture is made and Paint
    // draws the track alone.
    if (m_bar.isNull() && W > 2 && H > 2) {
        m_bar = QImage(W - 2, H - 2, QImage::Format_RGB32);
        m_bar.fill(Qt::white);
        TCanvas b(&m_bar);
        kit::fillGradient(b, TRect(0, 0, W - 2, c - 2), std::max(1, c - 2), TColor(0xECEAE8),
                          TColor(0xBFB8B0));
        kit::fillGradient(b, TRect(0, c - 1, W - 2, 2 * c - 3), std::max(1, c - 2),
                          TColor(0xBAB0A6), TColor(0xFFF4EB));
        b.Pen()->SetColor(TColor(0xB1A99F));
        b.MoveTo(0, c - 2);
        b.LineTo(W - 2, c - 2);
        b.Release();
    }
}

void TLustrelProgressBar::Paint()
{
    CheckCache();
    if (m_track.isNull())
        return;
    TCanvas &c = *Canvas();
    c.drawImage(0, 0, m_track);
    const int w = barWidth(ClientWidth(), m_position, m_max);
    if (w > 0 && !m_bar.isNull())
        c.drawImage(TRect(1, 1, 1 + w, ClientHeight() - 1), m_bar,
                    TRect(0, 0, m_bar.width(), m_bar.height()));
}

void TLustrelProgressBar::Resize()
{
    // A null picture is what tells CheckCache to rebuild at the new size.
    m_track = QImage();
    m_bar = QImage();
    TCustomControl::Resize();
}
