#pragma once

// Shows one frame at a time of a vertical strip bitmap (frames stacked top to bottom),
// stepping on a threaded timer so the busy animation keeps moving during long work. The
// strip's top-left pixel is its transparent colour.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

#include <memory>

class TThreadedTimer;

class LUSTRELKIT_EXPORT TLustrelAnimation : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelAnimation, TCustomControl)

    explicit TLustrelAnimation(TComponent *AOwner);
    ~TLustrelAnimation() override;

    bool Active() const { return m_active; }
    void SetActive(bool value);
    int Delay() const { return m_delay; }
    void SetDelay(int value);
    TBitmap *Bitmap() { return &m_bitmap; }
    void SetBitmap(const TBitmap *value); // copies
    int FrameCount() const { return m_frameCount; }
    void SetFrameCount(int value);

    int Frame() const { return m_frame; }
    int FrameHeight() const;
    TThreadedTimer *Timer() const { return m_timer; }

protected:
    void Paint() override;
    void updateBackground() override;
    void TimerExpired();

private:
    void BitmapChanged();
    void AdjustFrameSize();

    bool m_active = false;
    int m_delay = 100;
    TBitmap m_bitmap;
    int m_frameCount = 1;
    int m_frame = 0;
    TThreadedTimer *m_timer = nullptr;
};
