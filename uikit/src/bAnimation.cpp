/*
 * Plays an animation from one bitmap that holds its frames stacked from top to bottom. While
 * active, a timer moves m_frame on and asks for a repaint, and Paint draws just that slice of the
 * bitmap. A new bitmap or frame count also resizes the control to fit one frame.
 */
#include "LustrelKit/bAnimation.h"

#include "LustrelKit/bTimer.h"

TLustrelAnimation::TLustrelAnimation(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetAutoSize(false);
    setAutoFillBackground(false);
    m_timer = new TThreadedTimer(this);
    m_timer->SetInterval(unsigned(m_delay));
    m_timer->OnTimer = [this](TObject *) { TimerExpired(); };
}

TLustrelAnimation::~TLustrelAnimation()
{
    // Stop the worker before the control goes away under a tick.
    delete m_timer;
    m_timer = nullptr;
}

void TLustrelAnimation::updateBackground() { setAutoFillBackground(false); }

int TLustrelAnimation::FrameHeight() const
{
    // A bitmap 120 pixels high with 4 frames gives 30; without a frame count the whole bitmap is
    // one frame.
    return m_frameCount > 0 ? m_bitmap.Height() / m_frameCount : m_bitmap.Height();
}

void TLustrelAnimation::SetActive(bool value)
{
    m_active = value;
    if (!m_timer->Enabled())
        m_timer->SetInterval(unsigned(m_delay));
    m_timer->SetEnabled(value);
    if (!value) {
        // Stopping rewinds, so the control rests on the first frame.
        m_frame = 0;
        Invalidate();
    }
}

void TLustrelAnimation::SetDelay(int value)
{
    m_delay = value;
    m_timer->SetInterval(unsigned(value < 0 ? 0 : value));
}

void TLustrelAnimation::SetBitmap(const TBitmap *value)
{
    if (value)
        m_bitmap.Assign(*value);
    else
        m_bitmap.SetSize(0, 0);
    BitmapChanged();
}

void TLustrelAnimation::SetFrameCount(int value)
{
    m_frameCount = value;
    AdjustFrameSize();
}

void TLustrelAnimation::AdjustFrameSize()
{
    if (m_bitmap.Empty())
        return;
    // The frame count affects the height alone; the width is left as it was.
    SetBounds(Left(), Top(), Width(), FrameHeight());
}

void TLustrelAnimation::BitmapChanged()
{
    m_frame = 0;
    if (!m_bitmap.Empty())
        SetBounds(Left(), Top(), m_bitmap.Width(), FrameHeight());
    Invalidate();
}

void TLustrelAnimation::TimerExpired()
{
    ++m_frame;
    // Four frames run 0, 1, 2, 3 and then 0 again.
    if (m_frame >= m_frameCount)
        m_frame = 0;
    Invalidate();
}

void TLustrelAnimation::Paint()
{
    if (m_bitmap.Empty())
        return;
    const QImage &img = m_bitmap.image();
    // The top left pixel of the strip sets the transparent colour for every frame. With a frame
    // height of 30, frame 2 is read from rows 60 to 90.
    const TColor key = QColorToColor(QColor(img.pixel(0, 0)));
    const int fh = FrameHeight();
    Canvas()->drawImage(ClientRect(), img, TRect(0, m_frame * fh, m_bitmap.Width(), m_frame * fh + fh),
                        key);
}
